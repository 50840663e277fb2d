// What the benchmark programs share: the library loaded with lean host services (a thread
// index and a line sink that only counts, both per thread), standard output sent to
// /dev/null, a regular file or a drained pipe for the length of a measurement, and the
// element data of the law calls, so that the library, its Fortran slots and the Fortran
// baseline get identical inputs and print identical bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/entry_args.hpp"
#include "core/library.hpp"
#include "core/service_table.hpp"

namespace bench {

// ---- the library ----

// One loaded build of the library with the lean services below installed.
struct Loaded {
    std::unique_ptr<zelhost::Library> library;
    // The entry point, or the end of the program naming what is missing.
    void* entry(const char* name) const;
};
Loaded load(const char* path);

// ---- host services ----

// The thread index the service reports on the calling thread: 1 unless the thread set its
// own (each thread of a multi-threaded benchmark takes 1 + its benchmark thread number).
int thread_index();
void set_thread_index(int index);
// Each thread of a multi-threaded run is an engine thread of its own: its own thread index
// (1 + its benchmark thread number, so its own scratch unit and record).
inline void own_thread(int benchmark_thread) { set_thread_index(benchmark_thread + 1); }

// The thread counts of the multi-threaded benchmarks: 1, 2, 4, 8 and all cores.
std::vector<int> thread_counts();

struct LineCount {
    std::uint64_t lines = 0;
    std::uint64_t characters = 0;
};
// What the line sinks have seen on the calling thread, both the service and the Fortran
// baseline's. Per thread, so that counting shares no cache line between threads.
LineCount& relayed();

// The table for set_callback: host_thread_index returns the calling thread's thread_index(), host_write_line
// counts the line, host_stop counts into stops(), every other slot returns 0.
zelhost::ServiceTable service_table();
int& stops();

// ---- standard output ----

enum class Sink { null, file, pipe };
const char* sink_name(Sink sink);

// Points file descriptor 1 at `sink` until destroyed. A file sink is created empty at
// `path`; a pipe sink is read and thrown away by a thread of its own.
class StdoutTo {
public:
    explicit StdoutTo(Sink sink, const std::string& path = "bench_stdout.out");
    ~StdoutTo();
    StdoutTo(const StdoutTo&) = delete;
    StdoutTo& operator=(const StdoutTo&) = delete;
    std::uint64_t drained() const { return drained_; }

private:
    int saved_ = -1;
    int pipe_read_ = -1;
    std::thread drain_;
    std::uint64_t drained_ = 0;
};

// Writes `text` to fd 1 as the library writes held output, in one piece to a regular file
// and in pieces of at most 4096 bytes cut at line ends otherwise: the floor for putting
// trace text on standard output.
void write_stdout_lines(const std::string& text);

// Writes a whole file, ending the program when it cannot (files are read with
// zelhost::read_file_bytes).
void write_file(const std::string& path, const std::string& text);

// ---- law 29 data ----

inline constexpr int group_size = 128;
// Trace lines of one SIGEPS29 call: 12 header lines and 5 per element.
inline constexpr int trace_lines = 12 + 5 * group_size;

// One group of solid elements, element i at [i], with its parameters.
struct SolidGroup {
    SolidGroup();
    int nel = group_size;
    std::vector<double> uparam;
    std::vector<double> rho0, rho, soundsp, a52;
    std::array<std::vector<double>, 6> deps, sigo, sign;  // xx yy zz xy yz zx
    std::vector<double> unread;                           // every argument the law does not read
    // The group's arrays in the law's arguments (ENG_SIGEPS or the routine's own list).
    template <class Args>
    void point(Args& a) {
        zelhost::point_solid_law(a, *this);
    }
};

// Law 30 of examples/von_mises on one group: E = 210000, nu = 0.3, yield stress 100 and
// no hardening, so that every element yields on every call (its trial stress is 194 or
// more) and every call does the same work. The plastic strain is argument 53.
struct VonMisesGroup : SolidGroup {
    VonMisesGroup();
    std::vector<double> plastic_strain;
    template <class Args>
    void point(Args& a) {
        SolidGroup::point(a);
        a.a53 = plastic_strain.data();
    }
    // Whether the last call left every element's stress on the yield surface, with its
    // sound speed and a plastic strain: that the law ran, on every element.
    bool yielded() const;
};

// ENG_SIGEPS law 30 of `library`, called over and over: with no element data read (a law
// that does nothing: the dispatch's own cost), or on a VonMisesGroup (its law).
void empty_sigeps(benchmark::State& state, const Loaded& library);
void von_mises_sigeps(benchmark::State& state, const Loaded& library);

// The starter input of law 29: E = 210000, nu = 0.3 in the form (2F20.0).
inline constexpr const char* law29_input = "             210000.                 0.3\n";
inline constexpr const char* starter_root = "bench";

// The number of times a file or pipe trace benchmark calls the law: bounded so the trace
// file stays small (about 30 MB).
inline constexpr int trace_calls = 1000;
// The same on every thread of a multi-threaded trace benchmark (15 threads: about 80 MB).
inline constexpr int trace_calls_per_thread = 200;

// ---- the unit 6 writer (benchmarks/fortran/unit6_writer.f90) ----

// Calls of the writer per thread of a benchmark: fixed, so the file stays small (15
// threads: about 35 MB).
inline constexpr int unit6_calls = 20000;
// Whether the file at `path` holds the writer's three lines of every call of `callers`
// callers (UPARAM(1) = 1 to callers), `calls` calls each, each caller's in its order.
bool unit6_lines_complete(const std::string& path, int callers, std::int64_t calls);

// Handles the flag --sample=DIR that both programs take: the caller writes its outputs
// into DIR for the byte comparison instead of running benchmarks. Returns DIR or "".
std::string sample_directory(int& argc, char** argv);

// A benchmark program's main: with --sample=DIR, `write_samples` writes the outputs there
// (a program without any takes no such flag); otherwise `register_all`, then the runs.
int run(int argc, char** argv, void (*register_all)(), int (*write_samples)(const std::string&) = nullptr);

}  // namespace bench
