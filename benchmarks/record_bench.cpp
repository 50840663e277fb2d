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

#include "zelhost/call.hpp"
#include "zelhost/library.hpp"
#include "zelhost/services.hpp"

namespace {

constexpr int capacity = 129;
constexpr std::size_t array_bytes = capacity * sizeof(double);
constexpr int arrays_in = 46 + 16, arrays_out = 13;

using zelhost::EntryOf;

struct Library {
    std::unique_ptr<zelhost::Library> library;
    template <class F>
    F* entry(const char* name) const {
        auto* f = library->entry<F>(name);
        if (!f) {
            std::fprintf(stderr, "record_bench: no entry point %s\n", name);
            std::exit(3);
        }
        return f;
    }
};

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
    int h[5] = {1, 2, 3, 4, 5};
    int nel = capacity, law = 1;
    std::vector<double> in = std::vector<double>(static_cast<std::size_t>(arrays_in) * capacity);
    std::vector<double> out = std::vector<double>(static_cast<std::size_t>(arrays_out) * capacity);
    int counts[16];
    double unused[21] = {};
    std::array<void*, 51> get{};
    std::array<void*, 32> get2{};
    std::array<void*, 13> set{};
    std::array<void*, 21> law_args{};

    Group() {
        for (std::size_t k = 0; k < in.size(); ++k) in[k] = 1.0e-3 * static_cast<double>(k % 997);
        for (int& c : counts) c = capacity;
        for (int k = 0; k < 5; ++k) get[k] = &h[k];
        for (int j = 0; j < 46; ++j) get[5 + j] = array(j);
        for (int p = 0; p < 16; ++p) {
            get2[2 * p] = array(46 + p);
            get2[2 * p + 1] = &counts[p];
        }
        for (int k = 0; k < 13; ++k) set[k] = out.data() + static_cast<std::size_t>(k) * capacity;
        for (int k = 0; k < 21; ++k) law_args[k] = &unused[k];
        law_args[0] = &nel;
        law_args[3] = &law;
    }
    double* array(int j) { return in.data() + static_cast<std::size_t>(j) * capacity; }
};

void BM_RecordEvaluation(benchmark::State& state) {
    const Library& lib = library();
    auto* get = lib.entry<EntryOf<51>>("ENG_GET_LAW_USER_VAR");
    auto* get2 = lib.entry<EntryOf<32>>("ENG_GET_LAW_USER_VAR_2");
    auto* sigeps99 = lib.entry<EntryOf<21>>("ENG_SIGEPS99");
    auto* set = lib.entry<EntryOf<13>>("ENG_SET_LAW_USER_VAR");
    auto* set2 = lib.entry<void()>("ENG_SET_LAW_USER_VAR_2");
    Group g;
    for (auto _ : state) {
        zelhost::call_with<51>(get, g.get);
        zelhost::call_with<32>(get2, g.get2);
        zelhost::call_with<21>(sigeps99, g.law_args);
        zelhost::call_with<13>(set, g.set);
        set2();
        benchmark::DoNotOptimize(g.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (arrays_in + arrays_out) *
                            static_cast<std::int64_t>(array_bytes));
}
BENCHMARK(BM_RecordEvaluation);

// The record calls alone, no law.
void BM_RecordCopies(benchmark::State& state) {
    const Library& lib = library();
    auto* get = lib.entry<EntryOf<51>>("ENG_GET_LAW_USER_VAR");
    auto* get2 = lib.entry<EntryOf<32>>("ENG_GET_LAW_USER_VAR_2");
    auto* set = lib.entry<EntryOf<13>>("ENG_SET_LAW_USER_VAR");
    Group g;
    for (auto _ : state) {
        zelhost::call_with<51>(get, g.get);
        zelhost::call_with<32>(get2, g.get2);
        zelhost::call_with<13>(set, g.set);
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
    std::vector<double> record(static_cast<std::size_t>(63) * capacity);
    for (auto _ : state) {
        for (int j = 0; j < arrays_in; ++j)
            std::memcpy(record.data() + static_cast<std::size_t>(j) * capacity, g.array(j), array_bytes);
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
