// The library's hot paths, measured through its exported entry points with the library
// loaded at run time as the solver's programs load it. Pairs with fortran_paths.cpp, which
// measures the same patterns done the GNU Fortran way; benchmarks/compare.py runs both.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/calls.hpp"
#include "core/capture.hpp"
#include "core/reader_calls.hpp"
#include "core/entry_args.hpp"
#include "zeluser/slots.hpp"

extern "C" void bench_empty_law_routine(ZELUSER_FAMILY_SIGEPS);

namespace {

using bench::Loaded;

// The library as built, the benchmark build whose slots print 1 or 10 lines, and the build
// with the example von Mises law in C++.
const Loaded& standard() {
    static Loaded l = bench::load(ZELUSER_LIBRARY);
    return l;
}
const Loaded& variant() {
    static Loaded l = bench::load(ZELUSER_BENCH_LIBRARY);
    return l;
}
const Loaded& von_mises_library() {
    static Loaded l = bench::load(ZELUSER_VON_MISES_LIBRARY);
    return l;
}

// ---- engine scratch relay ----

// Type number that selects a routine printing `lines` lines (0: a number that calls nothing).
int relay_type(int lines) { return lines == 0 ? 0 : lines == 1 ? 30 : 31; }

template <class Args>
void relay(benchmark::State& state, int lines) {
    bench::own_thread(state.thread_index());
    const Loaded& l = lines == 0 ? standard() : variant();
    void* entry = l.entry(Args::entry_name);
    std::vector<double> unread(4096, 0.0);
    Args a(unread.data());
    int type = relay_type(lines);
    a.selector() = &type;
    const auto before = bench::relayed().lines;
    for (auto _ : state) a.call(entry);
    const auto got = bench::relayed().lines - before;
    if (got != static_cast<std::uint64_t>(lines) * state.iterations()) state.SkipWithError("wrong number of relayed lines");
    state.counters["lines"] = lines;
}

// ---- law user variable records ----

struct HostArrays {
    explicit HostArrays(int count) {
        for (int k = 0; k < count; ++k) {
            // Separate blocks, as the engine's arrays are.
            arrays.emplace_back(new double[129]);
            for (int i = 0; i < 129; ++i) arrays.back()[i] = k * 1000.0 + i;
        }
    }
    std::vector<std::unique_ptr<double[]>> arrays;
    double* operator[](std::size_t k) { return arrays[k].get(); }
    std::size_t size() const { return arrays.size(); }
};

struct LawUserVarCall {
    LawUserVarCall() : in(46), out(13), get(nullptr), sigeps99(nullptr), set(nullptr) {
        for (int k = 0; k < 5; ++k) header[k] = k + 1;
        zelhost::point_in_order(get, header, in);
        zelhost::point_in_order(set, std::array<int, 0>{}, out);
        sigeps99.nel = &nel;
        sigeps99.law = &law;
    }
    HostArrays in, out;
    int header[5];
    int nel = 128;
    int law = 0;  // calls no law
    zelhost::args::ENG_GET_LAW_USER_VAR get;
    zelhost::args::ENG_SIGEPS99 sigeps99;
    zelhost::args::ENG_SET_LAW_USER_VAR set;
};

void law_user_var_get(benchmark::State& state) {
    LawUserVarCall c;
    void* get = standard().entry("ENG_GET_LAW_USER_VAR");
    for (auto _ : state) c.get.call(get);
    state.SetBytesProcessed(state.iterations() * 46 * 129 * 8);
}

void law_user_var_sequence(benchmark::State& state) {
    bench::own_thread(state.thread_index());
    LawUserVarCall c;
    void* get = standard().entry("ENG_GET_LAW_USER_VAR");
    void* sigeps99 = standard().entry("ENG_SIGEPS99");
    void* set = standard().entry("ENG_SET_LAW_USER_VAR");
    for (auto _ : state) {
        c.get.call(get);
        c.sigeps99.call(sigeps99);
        c.set.call(set);
    }
    state.SetBytesProcessed(state.iterations() * 59 * 129 * 8);
}

// The hardware side: the same bytes copied by the host itself between its separate arrays
// and a record of the same layout.
struct PlainRecord {
    std::int32_t h[5];
    double v[63][129];
};
// One per thread, as the library's records are.
thread_local PlainRecord plain_record;

void plain_copy(benchmark::State& state, bool with_copy_out) {
    HostArrays in(46), out(13);
    int header[5] = {1, 2, 3, 4, 5};
    double* from[46];
    double* to[13];
    for (int k = 0; k < 46; ++k) from[k] = in[k];
    for (int k = 0; k < 13; ++k) to[k] = out[k];
    PlainRecord* r = &plain_record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r);
        for (int k = 0; k < 5; ++k) r->h[k] = header[k];
        for (int k = 0; k < 46; ++k) std::memcpy(r->v[k], from[k], sizeof r->v[k]);
        if (with_copy_out)
            for (int k = 0; k < 13; ++k) std::memcpy(to[k], r->v[50 + k], sizeof r->v[k]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (with_copy_out ? 59 : 46) * 129 * 8);
}

// ---- starter call ----

struct LecmCall : zelhost::LawReaderCall {
    LecmCall() : LawReaderCall(29, bench::starter_root, 16), a(arguments()) {
        bench::write_file(zelhost::starter_file("SI", root, law), bench::law29_input);
    }
    zelhost::args::ST_LECM a;
};

void starter_lecm(benchmark::State& state) {
    LecmCall c;
    void* lecm = standard().entry("ST_LECM");
    bench::StdoutTo out(bench::Sink::null);
    for (auto _ : state) c.a.call(lecm);
    if (c.nuparam != 5) state.SkipWithError("LECM29 did not run");
}

// The same, with one byte of the old SO listing changed before each call (the change is
// part of the time, about 1 us): at `offset` 0 the whole file is new, further in it is cut
// there and the rest written again.
void starter_lecm_changed(benchmark::State& state) {
    LecmCall c;
    void* lecm = standard().entry("ST_LECM");
    const std::string so = std::string("SO") + bench::starter_root + "_0029.scr";
    bench::StdoutTo out(bench::Sink::null);
    c.a.call(lecm);
    const long offset = static_cast<long>(state.range(0));
    std::FILE* f = std::fopen(so.c_str(), "r+b");
    std::setvbuf(f, nullptr, _IONBF, 0);
    for (auto _ : state) {
        std::fseek(f, offset, SEEK_SET);
        std::fputc('#', f);
        c.a.call(lecm);
    }
    std::fclose(f);
    if (c.nuparam != 5) state.SkipWithError("LECM29 did not run");
}

// ---- ENG_SIGEPS law 29 trace ----

struct SigepsCall {
    SigepsCall() : a(group.unread.data()) {
        a.law = &law;
        group.point(a);
    }
    bench::SolidGroup group;
    int law = 29;
    zelhost::args::ENG_SIGEPS a;
};

void sigeps_trace(benchmark::State& state, bench::Sink sink) {
    bench::own_thread(state.thread_index());
    SigepsCall c;
    void* sigeps = standard().entry("ENG_SIGEPS");
    std::uint64_t drained = 0;
    {
        // One standard output for all threads, set up by the first before any starts.
        std::optional<bench::StdoutTo> out;
        if (state.thread_index() == 0) out.emplace(sink);
        for (auto _ : state) c.a.call(sigeps);
        if (out) drained = out->drained();
    }
    if (sink == bench::Sink::pipe && state.thread_index() == 0 && drained == 0)
        state.SkipWithError("nothing reached the pipe");
    state.counters["lines_per_call"] = bench::trace_lines;
}

// The floor: the same bytes put on standard output by write() alone, in the pieces the
// library uses.
std::string trace_text() {
    static std::string text = [] {
        SigepsCall c;
        {
            bench::StdoutTo out(bench::Sink::file, "bench_trace_sample.out");
            c.a.call(standard().entry("ENG_SIGEPS"));
        }
        return zelhost::read_file_bytes("bench_trace_sample.out");
    }();
    return text;
}

void trace_floor(benchmark::State& state, bench::Sink sink) {
    static const std::string text = trace_text();  // made before the threads start
    {
        std::optional<bench::StdoutTo> out;
        if (state.thread_index() == 0) out.emplace(sink);
        for (auto _ : state) bench::write_stdout_lines(text);
    }
    state.counters["lines_per_call"] = bench::trace_lines;
}

// ---- the 55-argument dispatch ----

// SIGEPS30 is an empty routine in the benchmark build.
void dispatch_sigeps(benchmark::State& state) { bench::empty_sigeps(state, variant()); }

// ---- the example von Mises law on a group ----

// ENG_SIGEPS law 30 of examples/von_mises (C++) on 128 elements, every one of them yielding;
// fortran_slots.cpp measures the same law in Fortran.
void von_mises(benchmark::State& state) { bench::von_mises_sigeps(state, von_mises_library()); }

void indirect_call54(benchmark::State& state) {
    std::vector<double> unread(64, 0.0);
    zelhost::args::SIGEPS a(unread.data());
    void* routine = reinterpret_cast<void*>(&bench_empty_law_routine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(routine);
        a.call(routine);
    }
}

// ---- failure model 4 on a group ----

// 128 solid elements of one material with failure model 4 in mode 1 (deletion), none of
// them at its maximum plastic deformation: every call picks the elements, decays no
// activity factor and deletes nothing, so each call does the same work.
struct FlawCall {
    FlawCall() : group(bench::group_size, 4, {1.0, 1.0, 1.0}), a(unread.data()) {
        group.nuvar = 2;
        group.user_variables.assign(bench::group_size * 2, 0.0);
        for (auto& c : group.stress) c.assign(bench::group_size, 100.0);
        group.plastic_strain.assign(bench::group_size, 0.5);
        a.model = &model;
        a.time = &time;
        zelhost::point_failure_group(a, group);
    }
    int model = 4;
    double time = 1.0;
    zelhost::FailureGroup group;
    std::vector<double> unread = std::vector<double>(64, 0.0);
    zelhost::args::ENG_FLAW a;
};

void flaw_group(benchmark::State& state) {
    bench::own_thread(state.thread_index());
    FlawCall c;
    void* flaw = standard().entry("ENG_FLAW");
    for (auto _ : state) c.a.call(flaw);
    if (c.group.delete_flag != 0 || c.group.activity[0] != 1.0) state.SkipWithError("failure model 4 deleted an element");
}

// ---- byte samples for the comparison with the baseline ----

int write_samples(const std::string& dir) {
    {
        SigepsCall c;
        bench::StdoutTo out(bench::Sink::file, dir + "/sigeps29.stdout");
        c.a.call(standard().entry("ENG_SIGEPS"));
    }
    {
        LecmCall c;
        {
            bench::StdoutTo out(bench::Sink::file, dir + "/lecm29.stdout");
            c.a.call(standard().entry("ST_LECM"));
        }
        bench::write_file(dir + "/lecm29.so", zelhost::read_file_bytes(zelhost::starter_file("SO", bench::starter_root, 29)));
    }
    return 0;
}

// The engine paths again on many threads at once, each thread with its own index and group;
// names end in /threads:N. Real time: a thread's rate is what the engine gets.
void register_threaded() {
    using benchmark::RegisterBenchmark;
    auto threaded = [](benchmark::internal::Benchmark* b) {
        for (int n : bench::thread_counts()) b->Threads(n);
        b->UseRealTime();
        return b;
    };
    for (int lines : {0, 1, 10}) {
        const std::string n = std::to_string(lines);
        threaded(RegisterBenchmark(("relay/ENG_SUSER/" + n).c_str(), relay<zelhost::args::ENG_SUSER>, lines));
        threaded(RegisterBenchmark(("relay/ENG_RUSER/" + n).c_str(), relay<zelhost::args::ENG_RUSER>, lines));
        threaded(RegisterBenchmark(("relay/ENG_USERINT/" + n).c_str(), relay<zelhost::args::ENG_USERINT>, lines));
    }
    threaded(RegisterBenchmark("law_user_var/get_sigeps99_set", law_user_var_sequence));
    threaded(RegisterBenchmark("dispatch/ENG_SIGEPS", dispatch_sigeps));
    threaded(RegisterBenchmark("flaw/ENG_FLAW4", flaw_group));
    threaded(RegisterBenchmark("von_mises/ENG_SIGEPS", von_mises));
    // The machine's own scaling, without the library: what a path that shares nothing gets.
    threaded(RegisterBenchmark("dispatch/indirect54", indirect_call54));
    threaded(RegisterBenchmark("plain_copy/46_13", plain_copy, true));
    threaded(RegisterBenchmark("trace/ENG_SIGEPS29/file", sigeps_trace, bench::Sink::file))
        ->Iterations(bench::trace_calls_per_thread);
    // What one shared file takes: every thread writing the same bytes with write() alone.
    threaded(RegisterBenchmark("trace/floor/file", trace_floor, bench::Sink::file))
        ->Iterations(bench::trace_calls_per_thread);
}

void register_all() {
    using benchmark::RegisterBenchmark;
    for (int lines : {0, 1, 10}) {
        const std::string n = std::to_string(lines);
        RegisterBenchmark(("relay/ENG_SUSER/" + n).c_str(), relay<zelhost::args::ENG_SUSER>, lines);
        RegisterBenchmark(("relay/ENG_RUSER/" + n).c_str(), relay<zelhost::args::ENG_RUSER>, lines);
        RegisterBenchmark(("relay/ENG_USERINT/" + n).c_str(), relay<zelhost::args::ENG_USERINT>, lines);
    }
    RegisterBenchmark("law_user_var/get", law_user_var_get);
    RegisterBenchmark("law_user_var/get_sigeps99_set", law_user_var_sequence);
    RegisterBenchmark("plain_copy/46", plain_copy, false);
    RegisterBenchmark("plain_copy/46_13", plain_copy, true);
    RegisterBenchmark("starter/ST_LECM29", starter_lecm)->UseRealTime();
    RegisterBenchmark("starter/ST_LECM29/changed", starter_lecm_changed)->Arg(0)->Arg(100)->UseRealTime();
    for (bench::Sink sink : {bench::Sink::file, bench::Sink::pipe}) {
        const std::string s = bench::sink_name(sink);
        RegisterBenchmark(("trace/ENG_SIGEPS29/" + s).c_str(), sigeps_trace, sink)
            ->UseRealTime()->Iterations(bench::trace_calls);
        RegisterBenchmark(("trace/floor/" + s).c_str(), trace_floor, sink)
            ->UseRealTime()->Iterations(bench::trace_calls);
    }
    RegisterBenchmark("dispatch/ENG_SIGEPS", dispatch_sigeps);
    RegisterBenchmark("dispatch/indirect54", indirect_call54);
    RegisterBenchmark("von_mises/ENG_SIGEPS", von_mises);
    register_threaded();
}

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, register_all, write_samples); }
