// Helpers for tests of dispatch entry points that hand many arguments on: every argument
// points to an integer of its own, so a replacement routine that lists the integers its
// arguments point to shows where each argument went.
#pragma once
#include <array>
#include <cstdio>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "library_test.hpp"
#include "core/entry_args.hpp"

namespace zeltest {

namespace args = zelhost::args;

// Integers for the arguments of an entry point (a struct of core/entry_args.hpp):
// argument k points to 1000 + k.
template <class Args>
struct ArgumentValues {
    static constexpr std::size_t N = Args::argument_count;
    std::array<int, N + 1> value{};  // value[k] for argument k; value[0] unused
    ArgumentValues() {
        for (std::size_t k = 1; k <= N; ++k) value[k] = 1000 + static_cast<int>(k);
    }
    int& operator[](std::size_t k) { return value[k]; }
    // The arguments, each pointing to its integer; a test points fields elsewhere by name.
    Args args() {
        Args a;
        std::size_t k = 0;
        a.each([&](auto& field) { zelhost::point(field, &value[++k]); });
        return a;
    }
    // The integers of arguments from..to, in order.
    std::vector<int> range(std::size_t from, std::size_t to) const {
        return std::vector<int>(value.begin() + static_cast<std::ptrdiff_t>(from),
                                value.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    }
};

// The list-directed record a routine writes for a name followed by integers.
inline std::string list_line(const std::string& name, const std::vector<int>& integers) {
    std::string line = " " + name;
    for (int v : integers) {
        char field[16];
        std::snprintf(field, sizeof field, " %11d", v);
        line += field;
    }
    return line;
}

// The integer lists one after the other.
inline std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace zeltest
