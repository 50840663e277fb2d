// One evaluation of a numbered user law through the loaded library, as the engine runs it
// per element group: copy-in (ENG_GET_LAW_USER_VAR, _2), the law (ENG_SIGEPS99), copy-out
// (ENG_SET_LAW_USER_VAR, _2); beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/entry_args.hpp"
#include "core/library.hpp"
#include "core/services.hpp"

namespace {

constexpr int capacity = 129;
// One array is 129 * 8 = 1032 bytes, the unit of the byte counts reported below.
constexpr std::size_t array_bytes = capacity * sizeof(double);
// 46 arrays go in through the first copy-in call and 16 through the second; 13 come back.
constexpr int arrays_in = 46 + 16, arrays_out = 13;

struct Library {
    std::unique_ptr<zelhost::Library> library;
    // Ends the process with code 3 when the symbol is missing, so callers use the result without a
    // null check.
    void* entry(const char* name) const {
        void* f = library->symbol(name);
        if (!f) {
            std::fprintf(stderr, "record_bench: no entry point %s\n", name);
            std::exit(3);
        }
        return f;
    }
};

// Loads on the first call and keeps the library for the whole process, so the benchmarks that call
// it share one load and pay for it outside their timed loops.
const Library& library() {
    static const Library loaded = [] {
        std::string error;
        Library l{zelhost::Library::load(ZELUSER_RECORD_BENCH_LIBRARY, error)};
        if (!l.library) {
            std::fprintf(stderr, "record_bench: %s\n", error.c_str());
            std::exit(3);
        }
        zelhost::Services::instance().install(*l.library);
        return l;
    }();
    return loaded;
}

// The engine's side of one element group of 129 elements.
struct Group {
    // The argument blocks below hold pointers into this object's own members and vectors, so a
    // copied Group would still point at the original.
    int h[5] = {1, 2, 3, 4, 5};
    int nel = capacity, law = 1;
    std::vector<double> in = std::vector<double>(static_cast<std::size_t>(arrays_in) * capacity);
    std::vector<double> out = std::vector<double>(static_cast<std::size_t>(arrays_out) * capacity);
    int counts[16];
    // One slot for each field of law_args; a field added there needs another slot here, since the
    // constructor's k++ is not bounded.
    double unused[21] = {};
    zelhost::args::ENG_GET_LAW_USER_VAR get;
    zelhost::args::ENG_GET_LAW_USER_VAR_2 get2;
    zelhost::args::ENG_SET_LAW_USER_VAR set;
    zelhost::args::ENG_SIGEPS99 law_args;

    Group() {
        // Repeating values from 0 to 0.996: the second array starts at k = 129 with 0.129, and k =
        // 997 is back at 0.
        for (std::size_t k = 0; k < in.size(); ++k) in[k] = 1.0e-3 * static_cast<double>(k % 997);
        for (int& c : counts) c = capacity;
        std::array<double*, 46> fixed;
        std::array<double*, 16> counted;
        std::array<double*, arrays_out> results;
        for (int j = 0; j < 46; ++j) fixed[j] = array(in, j);
        for (int p = 0; p < 16; ++p) counted[p] = array(in, 46 + p);
        for (int k = 0; k < arrays_out; ++k) results[k] = array(out, k);
        zelhost::point_in_order(get, h, fixed);
        zelhost::point_pairs(get2, counted, counts);
        zelhost::point_in_order(set, std::array<int, 0>{}, results);
        std::size_t k = 0;
        // Gives every field an address first; nel and law are then redirected to the real
        // integers, so these two assignments must come after this loop.
        law_args.each([&](auto& field) { zelhost::point(field, &unused[k++]); });
        law_args.nel = &nel;
        law_args.law = &law;
    }
    static double* array(std::vector<double>& block, int j) { return block.data() + static_cast<std::size_t>(j) * capacity; }
};

void BM_RecordEvaluation(benchmark::State& state) {
    const Library& lib = library();
    void* get = lib.entry("ENG_GET_LAW_USER_VAR");
    void* get2 = lib.entry("ENG_GET_LAW_USER_VAR_2");
    void* sigeps99 = lib.entry("ENG_SIGEPS99");
    void* set = lib.entry("ENG_SET_LAW_USER_VAR");
    void* set2 = lib.entry("ENG_SET_LAW_USER_VAR_2");
    Group g;
    // Stays as default-constructed: this group has no further arrays to copy out.
    const zelhost::args::ENG_SET_LAW_USER_VAR_2 none;
    // The order matters: the law works on the record that the two copy-in calls filled, and the
    // copy-out follows it.
    for (auto _ : state) {
        g.get.call(get);
        g.get2.call(get2);
        g.law_args.call(sigeps99);
        g.set.call(set);
        none.call(set2);
        benchmark::DoNotOptimize(g.out.data());
        benchmark::ClobberMemory();
    }
    // Counts only the copied arrays, 75 * 1032 = 77400 bytes per iteration, so the rate compares
    // directly with the other two benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (arrays_in + arrays_out) *
                            static_cast<std::int64_t>(array_bytes));
}
BENCHMARK(BM_RecordEvaluation);

// The record calls alone, no law.
void BM_RecordCopies(benchmark::State& state) {
    const Library& lib = library();
    void* get = lib.entry("ENG_GET_LAW_USER_VAR");
    void* get2 = lib.entry("ENG_GET_LAW_USER_VAR_2");
    void* set = lib.entry("ENG_SET_LAW_USER_VAR");
    Group g;
    // ENG_SET_LAW_USER_VAR_2 is left out too, so the difference from BM_RecordEvaluation is the
    // law plus that call.
    for (auto _ : state) {
        g.get.call(get);
        g.get2.call(get2);
        g.set.call(set);
        benchmark::DoNotOptimize(g.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (arrays_in + arrays_out) *
                            static_cast<std::int64_t>(array_bytes));
}
BENCHMARK(BM_RecordCopies);

// The same bytes with plain memcpy into and out of a record-sized block.
void BM_PlainMemcpy(benchmark::State& state) {
    Group g;
    // 63 arrays, indices 0 to 62: the copy-in fills 0 to 61 and the copy-out reads 50 to 62, so
    // the last one read keeps its initial zeros.
    std::vector<double> record(static_cast<std::size_t>(63) * capacity);
    for (auto _ : state) {
        for (int j = 0; j < arrays_in; ++j)
            std::memcpy(record.data() + static_cast<std::size_t>(j) * capacity, g.array(g.in, j), array_bytes);
        for (int k = 0; k < arrays_out; ++k)
            std::memcpy(g.out.data() + static_cast<std::size_t>(k) * capacity,
                        record.data() + static_cast<std::size_t>(50 + k) * capacity, array_bytes);
        benchmark::DoNotOptimize(record.data());
        benchmark::DoNotOptimize(g.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (arrays_in + arrays_out) *
                            static_cast<std::int64_t>(array_bytes));
}
BENCHMARK(BM_PlainMemcpy);

}  // namespace

BENCHMARK_MAIN();
