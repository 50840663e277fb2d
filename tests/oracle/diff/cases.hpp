// The differential tools' common run: "cases" prints each random case for the oracle,
// "check" reads the oracle's line for each case and hands both to the tool's judgement.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tests/oracle/diff/random.hpp"

struct CaseRun {
    std::string mode;
    long count;
    Rng r;
};

// argv is MODE [...] N SEED with argc arguments in all; else the usage line, and none.
inline std::optional<CaseRun> case_run(int argc, char** argv, int want_argc, const char* usage) {
    if (argc != want_argc) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    return CaseRun{argv[1], std::atol(argv[argc - 2]), Rng{std::strtoull(argv[argc - 1], nullptr, 0) | 1}};
}

// False when the oracle's output ends before the cases do.
template <class Make, class Line, class Judge>
bool each_case(CaseRun& run, Make make, Line line, Judge judge) {
    std::string got;
    for (long i = 0; i < run.count; ++i) {
        auto c = make(run.r);
        if (run.mode == "cases") {
            std::cout << line(c) << '\n';
            continue;
        }
        if (!std::getline(std::cin, got)) {
            std::fprintf(stderr, "oracle output ends at case %ld\n", i);
            return false;
        }
        judge(c, got);
    }
    return true;
}
