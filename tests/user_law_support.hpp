// Host-side data of the law user variable calls and of ENG_SIGEPS99(C), for tests that run
// them against the probe build, whose user laws are described in probe/user_law_probe.hpp.
#pragma once
#include <array>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <cstdio>
#endif

#include "core/entry_args.hpp"
#include "library_test.hpp"
#include "probe/user_law_probe.hpp"

namespace zeltest {

inline constexpr int record_capacity = 129;
using Values = std::array<double, record_capacity>;

// base, base + 1, ... : every array of a test gets a base of its own.
inline Values pattern(double base) {
    Values v;
    for (int k = 0; k < record_capacity; ++k) v[k] = base + k;
    return v;
}

// One more value than a fixed copy may write, to see that it writes no further.
struct Output {
    static constexpr double untouched = -999.0;
    std::array<double, record_capacity + 1> values;
    Output() { values.fill(untouched); }
    Values copied() const {
        Values v;
        for (int k = 0; k < record_capacity; ++k) v[k] = values[k];
        return v;
    }
    bool untouched_all() const {
        for (double x : values)
            if (x != untouched) return false;
        return true;
    }
};

// Arguments of ENG_GET_LAW_USER_VAR (51) or ENG_GET_LAWC_USER_VAR (47): five integers,
// then the fixed arrays; array argument j is arrays[j - 6].
template <std::size_t N>
struct FixedInput {
    int h[5];
    Values arrays[N - 5];
    // Integers 10 * seed + 1 ... + 5; array argument j holds pattern(seed * 1e6 + j * 1000).
    explicit FixedInput(double seed) {
        for (int k = 0; k < 5; ++k) h[k] = static_cast<int>(seed) * 10 + k + 1;
        for (std::size_t j = 6; j <= N; ++j) arrays[j - 6] = pattern(seed * 1.0e6 + static_cast<double>(j) * 1000.0);
    }
    const Values& arg(int j) const { return arrays[j - 6]; }
    template <class Args>
    Args arguments() {
        static_assert(Args::argument_count == N);
        Args a;
        zelhost::point_in_order(a, h, arrays);
        return a;
    }
};
using SolidInput = FixedInput<51>;
using ShellInput = FixedInput<47>;

// Counted arrays of ENG_GET_LAW_USER_VAR_2 (16 pairs) or ENG_GET_LAWC_USER_VAR_2 (6 pairs);
// each array has room for 200 values so that counts above the record capacity can be sent.
template <std::size_t Pairs>
struct CountedInput {
    std::vector<double> arrays[Pairs];
    int counts[Pairs];
    void* unread = nullptr;  // argument 13 of the shell call
    int h5 = 0;              // argument 14 of the shell call
    CountedInput(double seed, int count) {
        for (std::size_t p = 0; p < Pairs; ++p) {
            arrays[p].resize(200);
            for (int k = 0; k < 200; ++k) arrays[p][k] = seed * 1.0e6 + static_cast<double>(p + 1) * 1000.0 + 500.0 + k;
            counts[p] = count;
        }
        h5 = static_cast<int>(seed) * 10 + 9;
    }
    Values first(std::size_t pair) const {
        Values v;
        for (int k = 0; k < record_capacity; ++k) v[k] = arrays[pair - 1][k];
        return v;
    }
};
using SolidCounted = CountedInput<16>;
using ShellCounted = CountedInput<6>;

class UserLawProbeTest : public LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }

    // The entry points are looked up once, so that test threads only call them.
    void SetUp() override {
        LibraryTest::SetUp();
        get_solid_ = address("ENG_GET_LAW_USER_VAR");
        get_solid_counted_ = address("ENG_GET_LAW_USER_VAR_2");
        set_solid_ = address("ENG_SET_LAW_USER_VAR");
        set_solid_counted_ = address("ENG_SET_LAW_USER_VAR_2");
        get_shell_ = address("ENG_GET_LAWC_USER_VAR");
        get_shell_counted_ = address("ENG_GET_LAWC_USER_VAR_2");
        set_shell_ = address("ENG_SET_LAWC_USER_VAR");
        set_shell_counted_ = address("ENG_SET_LAWC_USER_VAR_2");
        sigeps99_ = address("ENG_SIGEPS99");
        sigeps99c_ = address("ENG_SIGEPS99C");
    }

    void get_solid(SolidInput& in) { in.arguments<zelhost::args::ENG_GET_LAW_USER_VAR>().call(get_solid_); }
    // The counted calls take pairs (array, count), in order.
    template <class Args, std::size_t Pairs>
    static Args counted_pairs(CountedInput<Pairs>& in) {
        Args a;
        zelhost::point_pairs(a, in.arrays, in.counts);
        return a;
    }
    void get_solid_counted(SolidCounted& in) {
        counted_pairs<zelhost::args::ENG_GET_LAW_USER_VAR_2>(in).call(get_solid_counted_);
    }
    // The 13 outputs of a copy-out call, in order.
    template <class Args>
    static Args outputs(Output* out) {
        Args a;
        std::size_t k = 0;
        a.each([&](auto& field) { zelhost::point(field, out[k++].values.data()); });
        return a;
    }
    void set_solid(Output* out) { outputs<zelhost::args::ENG_SET_LAW_USER_VAR>(out).call(set_solid_); }
    void set_solid_counted() { zelhost::args::ENG_SET_LAW_USER_VAR_2().call(set_solid_counted_); }
    void get_shell(ShellInput& in) { in.arguments<zelhost::args::ENG_GET_LAWC_USER_VAR>().call(get_shell_); }
    void get_shell_counted(ShellCounted& in) {
        auto a = counted_pairs<zelhost::args::ENG_GET_LAWC_USER_VAR_2>(in);
        a.a13 = &in.unread;
        a.h5 = &in.h5;
        a.call(get_shell_counted_);
    }
    void set_shell(Output* out) { outputs<zelhost::args::ENG_SET_LAWC_USER_VAR>(out).call(set_shell_); }
    void set_shell_counted(double* values, int count) {
        zelhost::args::ENG_SET_LAWC_USER_VAR_2 a;
        a.a1 = values;
        a.n2 = &count;
        a.call(set_shell_counted_);
    }

    // ENG_SIGEPS99 with `nel`, the probe's argument 2 and 3 and a law number; the other
    // arguments point to cells of `rest`, whose addresses a test can compare.
    struct LawCall {
        int nel = 1;
        int law = 7;
        void* a2 = nullptr;
        void* a3 = nullptr;
        double rest[22] = {};
        // ENG_SIGEPS99 or ENG_SIGEPS99C.
        template <class Args>
        Args arguments() {
            Args a;
            std::size_t k = 0;
            a.each([&](auto& field) { zelhost::point(field, &rest[k++]); });
            if constexpr (std::is_same_v<Args, zelhost::args::ENG_SIGEPS99>) a.nel = &nel;
            a.a2 = a2;
            a.a3 = a3;
            a.law = &law;
            return a;
        }
    };
    void sigeps99(LawCall& c) { c.arguments<zelhost::args::ENG_SIGEPS99>().call(sigeps99_); }
    void sigeps99c(LawCall& c) { c.arguments<zelhost::args::ENG_SIGEPS99C>().call(sigeps99c_); }

    // The record a record-dumping probe law (23 solid, 23C shell) sees on this thread.
    std::unique_ptr<LawUserVarSolid> solid_record_seen() {
        auto dump = std::make_unique<LawUserVarSolid>();
        LawCall c;
        c.law = 23;
        c.a3 = dump.get();
        sigeps99(c);
        return dump;
    }
    std::unique_ptr<LawUserVarShell> shell_record_seen() {
        auto dump = std::make_unique<LawUserVarShell>();
        LawCall c;
        c.law = 23;
        c.a3 = dump.get();
        sigeps99c(c);
        return dump;
    }

private:
    void* address(const char* name) { return reinterpret_cast<void*>(entry<void()>(name)); }
    void* get_solid_ = nullptr;
    void* get_solid_counted_ = nullptr;
    void* set_solid_ = nullptr;
    void* set_solid_counted_ = nullptr;
    void* get_shell_ = nullptr;
    void* get_shell_counted_ = nullptr;
    void* set_shell_ = nullptr;
    void* set_shell_counted_ = nullptr;
    void* sigeps99_ = nullptr;
    void* sigeps99c_ = nullptr;
};

inline Values field(const double (&v)[record_capacity]) {
    Values out;
    for (int k = 0; k < record_capacity; ++k) out[k] = v[k];
    return out;
}

// The report of a thread index that has no record.
inline std::string no_record_report(int index) {
    return "** ERROR IN USER LIBRARY SDK\n THREAD INDEX " + std::to_string(index) +
           " EXCEEDS THE 1025 LAW USER VARIABLE RECORDS\n";
}

#ifndef _WIN32
// Caps the process's address space at what it maps now and `headroom` bytes more, so that
// allocations beyond that fail.
inline void cap_address_space(unsigned long headroom) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + headroom;
    setrlimit(RLIMIT_AS, &limit);
}
#endif

}  // namespace zeltest
