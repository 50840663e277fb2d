// Host-side data of the law user variable calls and of ENG_SIGEPS99(C), for tests that run
// them against the probe build, whose user laws are described in probe/user_law_probe.hpp.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zelhost/call.hpp"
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
    std::array<void*, N> arguments() {
        std::array<void*, N> a;
        for (int k = 0; k < 5; ++k) a[k] = &h[k];
        for (std::size_t j = 6; j <= N; ++j) a[j - 1] = arrays[j - 6].data();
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
        get_solid_ = entry<zelhost::EntryOf<51>>("ENG_GET_LAW_USER_VAR");
        get_solid_counted_ = entry<zelhost::EntryOf<32>>("ENG_GET_LAW_USER_VAR_2");
        set_solid_ = entry<zelhost::EntryOf<13>>("ENG_SET_LAW_USER_VAR");
        set_solid_counted_ = entry<void()>("ENG_SET_LAW_USER_VAR_2");
        get_shell_ = entry<zelhost::EntryOf<47>>("ENG_GET_LAWC_USER_VAR");
        get_shell_counted_ = entry<zelhost::EntryOf<14>>("ENG_GET_LAWC_USER_VAR_2");
        set_shell_ = entry<zelhost::EntryOf<13>>("ENG_SET_LAWC_USER_VAR");
        set_shell_counted_ = entry<void(double*, int*)>("ENG_SET_LAWC_USER_VAR_2");
        sigeps99_ = entry<zelhost::EntryOf<21>>("ENG_SIGEPS99");
        sigeps99c_ = entry<zelhost::EntryOf<22>>("ENG_SIGEPS99C");
    }

    void get_solid(SolidInput& in) { zelhost::call_with<51>(get_solid_, in.arguments()); }
    void get_solid_counted(SolidCounted& in) {
        std::array<void*, 32> a;
        for (int p = 0; p < 16; ++p) {
            a[2 * p] = in.arrays[p].data();
            a[2 * p + 1] = &in.counts[p];
        }
        zelhost::call_with<32>(get_solid_counted_, a);
    }
    void set_solid(Output* out) {  // 13 outputs
        std::array<void*, 13> a;
        for (int k = 0; k < 13; ++k) a[k] = out[k].values.data();
        zelhost::call_with<13>(set_solid_, a);
    }
    void set_solid_counted() { set_solid_counted_(); }
    void get_shell(ShellInput& in) { zelhost::call_with<47>(get_shell_, in.arguments()); }
    void get_shell_counted(ShellCounted& in) {
        std::array<void*, 14> a;
        for (int p = 0; p < 6; ++p) {
            a[2 * p] = in.arrays[p].data();
            a[2 * p + 1] = &in.counts[p];
        }
        a[12] = &in.unread;
        a[13] = &in.h5;
        zelhost::call_with<14>(get_shell_counted_, a);
    }
    void set_shell(Output* out) {  // 13 outputs
        std::array<void*, 13> a;
        for (int k = 0; k < 13; ++k) a[k] = out[k].values.data();
        zelhost::call_with<13>(set_shell_, a);
    }
    void set_shell_counted(double* values, int count) { set_shell_counted_(values, &count); }

    // ENG_SIGEPS99 with `nel`, the probe's argument 2 and 3 and a law number; the other
    // arguments point to cells of `rest`, whose addresses a test can compare.
    struct LawCall {
        int nel = 1;
        int law = 7;
        void* a2 = nullptr;
        void* a3 = nullptr;
        double rest[22] = {};
        // 21 arguments for the solid call, 22 for the shell call.
        template <std::size_t N>
        std::array<void*, N> arguments() {
            std::array<void*, N> a;
            for (std::size_t k = 0; k < N; ++k) a[k] = &rest[k];
            if (N == 21) a[0] = &nel;
            a[1] = a2;
            a[2] = a3;
            a[3] = &law;
            return a;
        }
    };
    void sigeps99(LawCall& c) {
        zelhost::call_with<21>(sigeps99_, c.arguments<21>());
    }
    void sigeps99c(LawCall& c) {
        zelhost::call_with<22>(sigeps99c_, c.arguments<22>());
    }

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
    zelhost::EntryOf<51>* get_solid_ = nullptr;
    zelhost::EntryOf<32>* get_solid_counted_ = nullptr;
    zelhost::EntryOf<13>* set_solid_ = nullptr;
    void (*set_solid_counted_)() = nullptr;
    zelhost::EntryOf<47>* get_shell_ = nullptr;
    zelhost::EntryOf<14>* get_shell_counted_ = nullptr;
    zelhost::EntryOf<13>* set_shell_ = nullptr;
    void (*set_shell_counted_)(double*, int*) = nullptr;
    zelhost::EntryOf<21>* sigeps99_ = nullptr;
    zelhost::EntryOf<22>* sigeps99c_ = nullptr;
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

}  // namespace zeltest
