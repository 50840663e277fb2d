// What a starter passes to a parameter reader, ST_LECM (law) or ST_LECR (failure model),
// and gets back: one place for the host, the tests, the fuzzers and the benchmarks. Set
// the values, then arguments() gives the entry point's arguments pointing at them.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "zelhost/entry_args.hpp"

namespace zelhost {

struct LawReaderCall {
    // UPARAM of `uparam_size` values (at least one), each `fill`; MAXUPARAM the same size.
    LawReaderCall(int law_number, std::string root_name, std::size_t uparam_size, double fill = 0.0)
        : law(law_number),
          root(std::move(root_name)),
          root_length(static_cast<int>(root.size())),
          uparam(uparam_size > 0 ? uparam_size : 1, fill),
          maxuparam(static_cast<int>(uparam_size)) {}
    int law;
    std::string root;
    int root_length;
    std::vector<double> uparam;
    int maxuparam;
    int nuparam = 0, a6 = 0, a9 = 0;
    double a7 = 0, a8 = 0, a10 = 0;

    args::ST_LECM arguments() {
        args::ST_LECM a;
        a.law = &law;
        a.root = root.data();
        a.root_length = &root_length;
        a.uparam = uparam.data();
        a.maxuparam = &maxuparam;
        a.nuparam = &nuparam;
        a.a6 = &a6;
        a.a7 = &a7;
        a.a8 = &a8;
        a.a9 = &a9;
        a.a10 = &a10;
        return a;
    }
};

struct FailureReaderCall {
    // UPARAM of `uparam_size` values (at least one), each `fill`.
    FailureReaderCall(int model_number, std::string root_name, std::size_t uparam_size, double fill = 0.0)
        : model(model_number),
          root(std::move(root_name)),
          root_length(static_cast<int>(root.size())),
          uparam(uparam_size > 0 ? uparam_size : 1, fill) {}
    int model;
    std::string root;
    int root_length;
    std::vector<double> uparam;
    int nuparam = 0, a6 = 0, a9 = 0;
    double a4 = 0, a7 = 0, a8 = 0, a10 = 0;

    args::ST_LECR arguments() {
        args::ST_LECR a;
        a.model = &model;
        a.root = root.data();
        a.root_length = &root_length;
        a.uparam = uparam.data();
        a.a4 = &a4;
        a.nuparam = &nuparam;
        a.a6 = &a6;
        a.a7 = &a7;
        a.a8 = &a8;
        a.a9 = &a9;
        a.a10 = &a10;
        return a;
    }
};

}  // namespace zelhost
