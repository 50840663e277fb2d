// Slot routines written in Fortran inside the library (benchmarks/fortran/slot_routines.f90
// and the law 29 sample in Fortran), through the library's bridge of the units: the cost
// of a Fortran routine's scratch relay and of its trace lines, next to the C++ routines'
// (zeluser_hot_paths_bench) and the Fortran baseline's (zeluser_fortran_bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "zelhost/entry_args.hpp"
#include "zelhost/library.hpp"

namespace {

void* entry(const char* name) {
    static std::unique_ptr<zelhost::Library> library = [] {
        std::string error;
        auto l = zelhost::Library::load(ZELUSER_FORTRAN_SLOTS_LIBRARY, error);
        if (!l) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(3);
        }
        auto table = bench::service_table();
        reinterpret_cast<void (*)(void**)>(l->symbol("set_callback"))(table.data());
        return l;
    }();
    void* p = library->symbol(name);
    if (!p) std::exit(3);
    return p;
}

// ENG_RUSER on type 29, 30 or 31: a Fortran routine writing 0, 1 or 10 lines.
void relay(benchmark::State& state, int lines) {
    std::vector<double> unread(64, 0.0);
    zelhost::args::ENG_RUSER a(unread.data());
    int type = lines == 0 ? 29 : lines == 1 ? 30 : 31;
    a.spring_type = &type;
    void* ruser = entry("ENG_RUSER");
    const auto before = bench::relayed().lines;
    for (auto _ : state) a.call(ruser);
    const auto got = bench::relayed().lines - before;
    if (got != static_cast<std::uint64_t>(lines) * state.iterations()) state.SkipWithError("wrong number of relayed lines");
    state.counters["lines"] = lines;
}

// ENG_SIGEPS law 29 on 128 elements with the law in Fortran: 652 trace lines.
void trace(benchmark::State& state, bench::Sink sink) {
    bench::SolidGroup group;
    zelhost::args::ENG_SIGEPS a(group.unread.data());
    int law = 29;
    a.law = &law;
    group.point(a);
    void* sigeps = entry("ENG_SIGEPS");
    std::uint64_t drained = 0;
    {
        bench::StdoutTo out(sink);
        for (auto _ : state) a.call(sigeps);
        drained = out.drained();
    }
    if (sink == bench::Sink::pipe && drained == 0) state.SkipWithError("nothing reached the pipe");
    state.counters["lines_per_call"] = bench::trace_lines;
}

}  // namespace

int main(int argc, char** argv) {
    for (int lines : {0, 1, 10})
        benchmark::RegisterBenchmark(("fortran_slot/relay/ENG_RUSER/" + std::to_string(lines)).c_str(), relay, lines)
            ->UseRealTime();
    for (bench::Sink sink : {bench::Sink::file, bench::Sink::pipe})
        benchmark::RegisterBenchmark((std::string("fortran_slot/trace/ENG_SIGEPS29/") + bench::sink_name(sink)).c_str(),
                                     trace, sink)
            ->UseRealTime()->Iterations(bench::trace_calls);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
