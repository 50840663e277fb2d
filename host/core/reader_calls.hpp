// What a starter passes to a parameter reader, ST_LECM (law) or ST_LECR (failure model),
// and gets back: one place for the host, the tests, the fuzzers and the benchmarks. Set
// the values, then arguments() gives the entry point's arguments pointing at them.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/entry_args.hpp"

namespace zelhost {

namespace detail {
// The arguments both readers share.
template <class Args, class Call>
void point_reader(Args& a, Call& c) {
    a.root = c.root.data();
    a.root_length = &c.root_length;
    a.uparam = c.uparam.data();
    a.nuparam = &c.nuparam;
    a.a6 = &c.a6;
    a.a7 = &c.a7;
    a.a8 = &c.a8;
    a.a9 = &c.a9;
    a.a10 = &c.a10;
}
}  // namespace detail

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
        a.maxuparam = &maxuparam;
        detail::point_reader(a, *this);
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
        a.a4 = &a4;
        detail::point_reader(a, *this);
        return a;
    }
};

}  // namespace zelhost
