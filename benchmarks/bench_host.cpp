/*
 * Supplies the harness the benchmark programs run on. Loading a library also installs a callback
 * table whose line sink only counts, so a benchmark compares the calling thread's count before and
 * after its timed loop. Output is measured by swapping file descriptor 1 for a sink and restoring
 * it when the guard object dies. The element groups are filled with fixed formulas, so each run
 * computes on the same numbers, and the checking functions afterwards decide whether the measured
 * work really happened. Setup failures end the process with status 3, while a failed check is
 * returned to the caller or marks the benchmark as skipped with an error.
 */
#include "bench_host.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {
namespace {

thread_local LineCount line_count;
thread_local int calling_thread_index = 1;
int stop_count = 0;

int service_thread_index() { return calling_thread_index; }
void service_write_line(char*, int* length, int) {
    ++line_count.lines;
    line_count.characters += static_cast<std::uint64_t>(*length);
}
void service_stop(int*) { ++stop_count; }
template <int>
struct Other {
    static int service() { return 0; }
};

// Reads errno, so call it directly after the failing system call, before anything else can
// overwrite the value.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench: %s: %s\n", what, std::strerror(errno));
    std::exit(3);
}

}  // namespace

void* Loaded::entry(const char* name) const {
    void* p = library->symbol(name);
    if (!p) {
        std::fprintf(stderr, "bench: %s has no entry point %s\n", library->path().c_str(), name);
        std::exit(3);
    }
    return p;
}

Loaded load(const char* path) {
    std::string error;
    Loaded l{zelhost::Library::load(path, error)};
    if (!l.library) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(3);
    }
    auto table = service_table();
    reinterpret_cast<void (*)(void**)>(l.entry("set_callback"))(table.data());
    return l;
}

int thread_index() { return calling_thread_index; }
void set_thread_index(int index) { calling_thread_index = index; }
LineCount& relayed() { return line_count; }

// The powers of two strictly below the core count, then the core count itself, so no count appears
// twice: 6 cores give 1, 2, 4, 6 and 8 cores give 1, 2, 4, 8. When the core count is unknown (0),
// the loop adds nothing and the result is just 1.
std::vector<int> thread_counts() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n < cores) counts.push_back(n);
    counts.push_back(cores > 0 ? cores : 1);
    return counts;
}
int& stops() { return stop_count; }

zelhost::ServiceTable service_table() {
    return zelhost::with_own_services(zelhost::service_table<Other>(),
                                      {&service_thread_index, &service_write_line, &service_stop});
}

const char* sink_name(Sink sink) {
    switch (sink) {
        case Sink::null: return "null";
        case Sink::file: return "file";
        case Sink::pipe: return "pipe";
    }
    return "?";
}

StdoutTo::StdoutTo(Sink sink, const std::string& path) {
    // Text already buffered by stdio belongs to the old output; without this flush it would come
    // out in the sink.
    std::fflush(stdout);
    saved_ = ::dup(1);
    if (saved_ < 0) die("dup");
    int target = -1;
    if (sink == Sink::null) {
        target = ::open("/dev/null", O_WRONLY);
    } else if (sink == Sink::file) {
        target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        int fds[2];
        if (::pipe(fds) != 0) die("pipe");
        pipe_read_ = fds[0];
        target = fds[1];
        // A pipe holds a limited amount, so without a reader the measured writes would block once
        // it is full. pipe_read_ is set before the thread starts because the thread reads it.
        drain_ = std::thread([this] {
            static char buffer[1 << 16];
            for (;;) {
                ssize_t n = ::read(pipe_read_, buffer, sizeof buffer);
                if (n > 0) {
                    drained_ += static_cast<std::uint64_t>(n);
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
        });
    }
    if (target < 0) die("open the standard output sink");
    // After this, fd 1 is the write end that counts: the extra descriptor is closed next, since a
    // second open writer would keep the drain thread from ever seeing the end of the pipe.
    if (::dup2(target, 1) < 0) die("dup2");
    ::close(target);
}

StdoutTo::~StdoutTo() {
    // Must come while fd 1 is still the sink, so that buffered text lands there and not on the
    // restored output.
    std::fflush(stdout);
    ::dup2(saved_, 1);  // the pipe's last writer goes away: the drain thread sees its end
    ::close(saved_);
    // Join only after fd 1 is restored, or the reader would wait for an end that never comes, and
    // before its descriptor is closed below.
    if (drain_.joinable()) drain_.join();
    if (pipe_read_ >= 0) ::close(pipe_read_);
}

void write_stdout_lines(const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    struct stat st;
    const bool whole = ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);  // as the library does
    while (n > 0) {
        std::size_t cut = n < 4096 || whole ? n : 4096;
        // Moves the cut back to just after the last newline in the 4096-byte window. It stops at
        // 1, so a window without a newline still makes progress.
        if (cut < n)
            while (cut > 1 && p[cut - 1] != '\n') --cut;
        ssize_t done = ::write(1, p, cut);
        if (done <= 0) {
            if (done < 0 && errno == EINTR) continue;
            return;
        }
        // A write may take fewer bytes than asked; the next round continues from the first byte
        // not taken.
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        std::exit(3);
    }
}

SolidGroup::SolidGroup() {
    const std::size_t n = group_size;
    // The parameters LECM29 stores for E = 210000, nu = 0.3; SIGEPS29 reads (3) to (5).
    uparam = {230769.23076923078, 69230.769230769234, 80769.230769230766, 121153.84615384616, 282692.30769230769};
    uparam.resize(16, 0.0);
    rho0.resize(n);
    rho.resize(n);
    soundsp.assign(n, 0.0);
    a52.assign(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Densities and the strains and stresses below differ per element and component, so a
        // mixed-up index changes the results. For example, component 2 of element 10 starts at
        // stress 20 - 5 = 15.
        rho0[i] = 7.85e-9 * (1.0 + 0.001 * static_cast<double>(i));
        rho[i] = rho0[i] * 1.0001;
    }
    for (int c = 0; c < 6; ++c) {
        deps[c].resize(n);
        sigo[c].resize(n);
        sign[c].assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            deps[c][i] = 1.0e-4 * static_cast<double>(c + 1) + 1.0e-7 * static_cast<double>(i);
            sigo[c][i] = 10.0 * static_cast<double>(c) - 0.5 * static_cast<double>(i);
        }
    }
    unread.assign(n * 8, 0.0);
}

VonMisesGroup::VonMisesGroup() {
    const double e = 210000.0, nu = 0.3;
    const double g = e / (2.0 * (1.0 + nu)), lambda = nu * e / ((1.0 + nu) * (1.0 - 2.0 * nu));
    // yielded() reads g, lambda and the yield stress back from positions 2, 3 and 4, so keep this
    // order. Here g is about 80769.23 and lambda about 121153.85.
    uparam = {e, nu, g, lambda, 100.0, 0.0};
    uparam.resize(16, 0.0);
    plastic_strain.assign(static_cast<std::size_t>(nel), 0.0);
}

bool VonMisesGroup::yielded() const {
    const double g = uparam[2], lambda = uparam[3], yield = uparam[4];
    for (std::size_t i = 0; i < static_cast<std::size_t>(nel); ++i) {
        const double xx = sign[0][i], yy = sign[1][i], zz = sign[2][i], p = (xx + yy + zz) / 3.0;
        // Squared norm of the deviatoric stress; shear counts twice because the tensor is
        // symmetric. With xx = 100 alone, p is 33.33 and the sum 6666.67, and sqrt(1.5 * 6666.67)
        // = 100, exactly the yield stress.
        const double deviator = (xx - p) * (xx - p) + (yy - p) * (yy - p) + (zz - p) * (zz - p) +
                                2.0 * (sign[3][i] * sign[3][i] + sign[4][i] * sign[4][i] + sign[5][i] * sign[5][i]);
        const double speed = std::sqrt((lambda + 2.0 * g) / rho[i]);
        // Written as negated comparisons so that a NaN in the results also fails the check.
        if (!(std::fabs(std::sqrt(1.5 * deviator) - yield) <= 1e-9 * yield) ||
            !(std::fabs(soundsp[i] - speed) <= 1e-12 * speed) || !(plastic_strain[i] > 0.0))
            return false;
    }
    return true;
}

bool unit6_lines_complete(const std::string& path, int callers, std::int64_t calls) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Per caller, the (call, line) its next line must carry.
    std::vector<std::int64_t> next(static_cast<std::size_t>(callers), 0);
    char text[128];
    bool ok = true;
    while (ok && std::fgets(text, sizeof text, f)) {
        // The caller's number picks the line it must be, byte for byte.
        int caller = 0;
        ok = std::sscanf(text, " UNIT 6 WRITER%3d", &caller) == 1 && caller >= 1 && caller <= callers;
        if (ok) {
            std::int64_t& n = next[static_cast<std::size_t>(caller - 1)];
            char expected[128];
            std::snprintf(expected, sizeof expected, " UNIT 6 WRITER%3d CALL%9lld LINE%2d\n", caller,
                          static_cast<long long>(n / 3 + 1), static_cast<int>(n % 3 + 1));
            ok = std::strcmp(text, expected) == 0;
            ++n;
        }
    }
    std::fclose(f);
    // Catches a caller whose lines stop early, which the loop above cannot notice.
    for (std::int64_t n : next) ok = ok && n == 3 * calls;
    return ok;
}

std::string sample_directory(int& argc, char** argv) {
    const std::string flag = "--sample=";
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        if (arg.compare(0, flag.size(), flag) == 0) {
            // Closes the gap left by the flag, so that the benchmark library does not later reject
            // it as unrecognized.
            for (int j = k; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return arg.substr(flag.size());
        }
    }
    return "";
}

int run(int argc, char** argv, void (*register_all)(), int (*write_samples)(const std::string&)) {
    if (write_samples) {
        const std::string samples = sample_directory(argc, argv);
        if (!samples.empty()) return write_samples(samples);
    }
    register_all();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void empty_sigeps(benchmark::State& state, const Loaded& library) {
    own_thread(state.thread_index());
    std::vector<double> unread(64, 0.0);
    zelhost::args::ENG_SIGEPS a(unread.data());
    int law = 30;
    a.law = &law;
    void* sigeps = library.entry("ENG_SIGEPS");
    for (auto _ : state) a.call(sigeps);
    // An empty law leaves no result to inspect, so the check is that the host's stop service was
    // not called.
    if (stops() != 0) state.SkipWithError("SIGEPS30 is not the benchmark's empty law");
}

void von_mises_sigeps(benchmark::State& state, const Loaded& library) {
    own_thread(state.thread_index());
    VonMisesGroup group;
    zelhost::args::ENG_SIGEPS a(group.unread.data());
    int law = 30;
    a.law = &law;
    group.point(a);
    void* sigeps = library.entry("ENG_SIGEPS");
    for (auto _ : state) a.call(sigeps);
    // Checked once after the timed loop, so the check costs no measured time and sees the state
    // left by the last call.
    if (!group.yielded()) state.SkipWithError("the von Mises law did not run on every element");
}

}  // namespace bench
