// The baseline: the patterns of hot_paths.cpp done the way a Fortran user library does
// them, with the GNU Fortran runtime doing the units (benchmarks/fortran/*.f90). Same
// harness, same inputs, same standard output sinks; benchmarks/compare.py pairs the
// figures with the library's and checks that both print the same bytes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/calls.hpp"
#include "core/capture.hpp"
#include "core/entry_args.hpp"

extern "C" {
// benchmarks/fortran/*.f90
void fb_relay(const int* lines);
void fb_flush_stdout();
void fb_st_lecm_(int* law, const char* root, int* root_length, double* uparam, int* maxuparam, int* nuparam,
                 int* a6, void* a7, void* a8, int* a9, double* a10, std::size_t root_characters);
void sigeps29_(void*);
void sigeps31_(void*);  // fortran/unit6_writer.f90

// What the Fortran relay calls: the host's thread index and line sink, as the library's
// services are for the library.
int bench_thread_index_() { return bench::thread_index(); }
void bench_write_line_(char*, int* length, std::size_t) {
    ++bench::relayed().lines;
    bench::relayed().characters += static_cast<std::uint64_t>(*length);
}
}

namespace {

void relay(benchmark::State& state, int lines) {
    bench::set_thread_index(state.thread_index() + 1);  // its own scratch unit
    const auto before = bench::relayed().lines;
    for (auto _ : state) fb_relay(&lines);
    const auto got = bench::relayed().lines - before;
    if (got != static_cast<std::uint64_t>(lines) * state.iterations()) state.SkipWithError("wrong number of relayed lines");
    state.counters["lines"] = lines;
}

struct LecmCall {
    LecmCall() {
        bench::write_file(zelhost::starter_file("SI", bench::starter_root, 29), bench::law29_input);
        length = static_cast<int>(std::strlen(bench::starter_root));
    }
    void operator()() {
        fb_st_lecm_(&law, bench::starter_root, &length, uparam, &maxuparam, &nuparam, &arg6, unread, unread, &arg9,
                    &arg10, static_cast<std::size_t>(length));
    }
    double unread[64] = {};
    int law = 29, length = 0, maxuparam = 16, nuparam = 0, arg6 = 0, arg9 = 0;
    double uparam[16] = {};
    double arg10 = 0;
};

void starter_lecm(benchmark::State& state) {
    LecmCall c;
    bench::StdoutTo out(bench::Sink::null);
    for (auto _ : state) c();
    fb_flush_stdout();
    if (c.nuparam != 5) state.SkipWithError("LECM29 did not run");
}

struct SigepsCall {
    SigepsCall() : a(group.unread.data()) { group.point(a); }
    void operator()() { a.call(reinterpret_cast<void*>(&sigeps29_)); }
    bench::SolidGroup group;
    zelhost::args::SIGEPS a;
};

void sigeps_trace(benchmark::State& state, bench::Sink sink) {
    SigepsCall c;
    std::uint64_t drained = 0;
    {
        // One standard output for all threads, set up by the first before any starts.
        std::optional<bench::StdoutTo> out;
        if (state.thread_index() == 0) out.emplace(sink);
        for (auto _ : state) c();
        if (out) {
            fb_flush_stdout();
            drained = out->drained();
        }
    }
    if (sink == bench::Sink::pipe && state.thread_index() == 0 && drained == 0)
        state.SkipWithError("nothing reached the pipe");
    state.counters["lines_per_call"] = bench::trace_lines;
}

// The unit 6 writer called directly, 3 lines a call from every thread into one standard
// output, a regular file, flushed once at the end as a Fortran program's unit 6 is; then
// every line must be there, each thread's in order.
void unit6(benchmark::State& state) {
    std::vector<double> unread(64, 0.0);
    zelhost::args::SIGEPS a(unread.data());
    double uparam[2] = {static_cast<double>(state.thread_index() + 1), 0.0};
    a.uparam = uparam;
    const std::string path = "bench_unit6.out";
    {
        std::optional<bench::StdoutTo> out;
        if (state.thread_index() == 0) out.emplace(bench::Sink::file, path);
        for (auto _ : state) a.call(reinterpret_cast<void*>(&sigeps31_));
        if (out) fb_flush_stdout();
    }
    if (state.thread_index() == 0 && !bench::unit6_lines_complete(path, state.threads(), state.iterations()))
        state.SkipWithError("unit 6 lines missing or out of order");
    state.counters["lines_per_call"] = benchmark::Counter(3, benchmark::Counter::kAvgThreads);
}

int write_samples(const std::string& dir) {
    {
        SigepsCall c;
        bench::StdoutTo out(bench::Sink::file, dir + "/sigeps29.stdout");
        c();
        fb_flush_stdout();
    }
    {
        LecmCall c;
        {
            bench::StdoutTo out(bench::Sink::file, dir + "/lecm29.stdout");
            c();
            fb_flush_stdout();
        }
        bench::write_file(dir + "/lecm29.so", zelhost::read_file_bytes(zelhost::starter_file("SO", bench::starter_root, 29)));
    }
    return 0;
}

void register_all() {
    using benchmark::RegisterBenchmark;
    for (int lines : {0, 1, 10})
        RegisterBenchmark(("fortran/relay/" + std::to_string(lines)).c_str(), relay, lines)->UseRealTime();
    // The same on many threads: the runtime's unit table and unit locks are shared.
    auto threaded = [](benchmark::internal::Benchmark* b) {
        for (int n : bench::thread_counts()) b->Threads(n);
        return b->UseRealTime();
    };
    for (int lines : {0, 1, 10})
        threaded(RegisterBenchmark(("fortran/relay/" + std::to_string(lines)).c_str(), relay, lines));
    threaded(RegisterBenchmark("fortran/trace/SIGEPS29/file", sigeps_trace, bench::Sink::file))
        ->Iterations(bench::trace_calls_per_thread);
    RegisterBenchmark("fortran/unit6/SIGEPS31/file", unit6)->UseRealTime()->Iterations(bench::unit6_calls);
    threaded(RegisterBenchmark("fortran/unit6/SIGEPS31/file", unit6))->Iterations(bench::unit6_calls);
    RegisterBenchmark("fortran/starter/LECM29", starter_lecm)->UseRealTime();
    for (bench::Sink sink : {bench::Sink::file, bench::Sink::pipe})
        RegisterBenchmark((std::string("fortran/trace/SIGEPS29/") + bench::sink_name(sink)).c_str(), sigeps_trace, sink)
            ->UseRealTime()->Iterations(bench::trace_calls);
}

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, register_all, write_samples); }
