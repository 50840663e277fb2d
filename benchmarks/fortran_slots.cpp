// Slot routines written in Fortran inside the library (benchmarks/fortran/slot_routines.f90,
// unit6_writer.f90, the law 29 sample in Fortran and the example von Mises law in Fortran),
// through the library's bridge of the units: what a Fortran routine costs on the engine
// paths, next to the C++ routines' (zeluser_hot_paths_bench) and to gfortran alone doing
// the same I/O (zeluser_fortran_bench). Names start with fortran_slot/; those that end in
// /threads:N run N engine threads at once, each with its own thread index and group.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/entry_args.hpp"

namespace {

using bench::Loaded;

// Fortran slots: RUSER29..31 and SUSER29..31 write 0, 1, 10 scratch lines, SIGEPS29 is law 29
// with its trace, SIGEPS30 does nothing, SIGEPS31 writes 3 lines to unit 6 per call.
const Loaded& slots() {
    static Loaded l = bench::load(ZELUSER_FORTRAN_SLOTS_LIBRARY);
    return l;
}
// SIGEPS30 is the example von Mises law in Fortran (examples/von_mises_fortran).
const Loaded& von_mises_library() {
    static Loaded l = bench::load(ZELUSER_VON_MISES_FORTRAN_LIBRARY);
    return l;
}

// ENG_RUSER or ENG_SUSER on type 29, 30 or 31: a Fortran routine writing 0, 1 or 10 lines
// on the scratch unit, every one of them relayed to the host.
template <class Args>
void relay(benchmark::State& state, int lines) {
    bench::own_thread(state.thread_index());
    std::vector<double> unread(4096, 0.0);
    Args a(unread.data());
    int type = lines == 0 ? 29 : lines == 1 ? 30 : 31;
    a.selector() = &type;
    void* entry = slots().entry(Args::entry_name);
    const auto before = bench::relayed().lines;
    for (auto _ : state) a.call(entry);
    const auto got = bench::relayed().lines - before;
    if (got != static_cast<std::uint64_t>(lines) * state.iterations()) state.SkipWithError("wrong number of relayed lines");
    state.counters["lines"] = lines;
}

// ENG_SIGEPS law 30, a Fortran law that does nothing: the bridge's own cost on a law.
void empty_law(benchmark::State& state) { bench::empty_sigeps(state, slots()); }

// ENG_SIGEPS law 30, the example von Mises law in Fortran, on 128 elements that all yield.
void von_mises(benchmark::State& state) { bench::von_mises_sigeps(state, von_mises_library()); }

// ENG_SIGEPS law 29 on 128 elements with the law in Fortran: 652 trace lines.
void trace(benchmark::State& state, bench::Sink sink) {
    bench::SolidGroup group;
    zelhost::args::ENG_SIGEPS a(group.unread.data());
    int law = 29;
    a.law = &law;
    group.point(a);
    void* sigeps = slots().entry("ENG_SIGEPS");
    std::uint64_t drained = 0;
    {
        bench::StdoutTo out(sink);
        for (auto _ : state) a.call(sigeps);
        drained = out.drained();
    }
    if (sink == bench::Sink::pipe && drained == 0) state.SkipWithError("nothing reached the pipe");
    state.counters["lines_per_call"] = bench::trace_lines;
}

// ENG_SIGEPS law 31, the unit 6 writer: 3 lines a call from every thread into one standard
// output, a regular file; afterwards every line must be there, each thread's in order.
void unit6(benchmark::State& state) {
    bench::own_thread(state.thread_index());
    std::vector<double> unread(64, 0.0);
    zelhost::args::ENG_SIGEPS a(unread.data());
    int law = 31;
    a.law = &law;
    double uparam[2] = {static_cast<double>(state.thread_index() + 1), 0.0};
    a.uparam = uparam;
    void* sigeps = slots().entry("ENG_SIGEPS");
    const std::string path = "bench_unit6.out";
    {
        // One standard output for all threads, set up by the first before any starts.
        std::optional<bench::StdoutTo> out;
        if (state.thread_index() == 0) out.emplace(bench::Sink::file, path);
        for (auto _ : state) a.call(sigeps);
    }
    if (state.thread_index() == 0 && !bench::unit6_lines_complete(path, state.threads(), state.iterations()))
        state.SkipWithError("unit 6 lines missing or out of order");
    state.counters["lines_per_call"] = benchmark::Counter(3, benchmark::Counter::kAvgThreads);
}

void register_all() {
    using benchmark::RegisterBenchmark;
    auto threaded = [](benchmark::internal::Benchmark* b) {
        for (int n : bench::thread_counts()) b->Threads(n);
        return b->UseRealTime();
    };
    // Each path once on one thread (the ratios), then on 1 to all cores (the scaling).
    for (bool threads : {false, true}) {
        auto add = [&](benchmark::internal::Benchmark* b) { return threads ? threaded(b) : b->UseRealTime(); };
        for (int lines : {0, 1, 10}) {
            const std::string n = std::to_string(lines);
            add(RegisterBenchmark(("fortran_slot/relay/ENG_RUSER/" + n).c_str(), relay<zelhost::args::ENG_RUSER>, lines));
            add(RegisterBenchmark(("fortran_slot/relay/ENG_SUSER/" + n).c_str(), relay<zelhost::args::ENG_SUSER>, lines));
        }
        add(RegisterBenchmark("fortran_slot/dispatch/ENG_SIGEPS", empty_law));
        add(RegisterBenchmark("fortran_slot/von_mises/ENG_SIGEPS", von_mises));
        add(RegisterBenchmark("fortran_slot/unit6/ENG_SIGEPS31/file", unit6))->Iterations(bench::unit6_calls);
    }
    for (bench::Sink sink : {bench::Sink::file, bench::Sink::pipe})
        RegisterBenchmark((std::string("fortran_slot/trace/ENG_SIGEPS29/") + bench::sink_name(sink)).c_str(), trace, sink)
            ->UseRealTime()->Iterations(bench::trace_calls);
}

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, register_all); }
