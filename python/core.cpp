// The Python module's core: the material point driver of zelhost mat, run in a child
// process so that a law which crashes, stops the run or ends the process ends only the
// child. The child leaves its outcome in a file of the run folder; the parent reads it
// back after the child has ended, however it ended.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mat/checks.hpp"
#include "mat/diagnostics.hpp"
#include "mat/driving.hpp"
#include "mat/families.hpp"
#include "mat/loading.hpp"
#include "mat/run_results.hpp"
#include "mat/output.hpp"
#include "mat/reader_test.hpp"
#include "core/capture.hpp"
#include "core/session.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace py = pybind11;
namespace fs = std::filesystem;
using namespace zelhost;
using namespace zelhost::mat;

namespace {

// What a child hands back. `complete` is false when it was written by the crash report on
// the way out: the rows of the steps done so far.
struct Outcome {
    bool complete = false;
    // Counts as the run's result only when complete is true; otherwise run_child reports how the
    // process ended instead.
    int exit_code = 0;
    std::string message, listing, replay_file;
    std::vector<std::string> columns;
    // Row after row, columns.size() numbers to a row; run_child gets the row count back by
    // division, so 12 values under 4 columns are 3 rows.
    std::vector<double> values;
    std::vector<CheckOutcome> checks;
    int identity = 0;
};

// A bare name: the child writes it into its current folder, which is the run folder by then, and
// the parent reads it as dir / outcome_file.
const char outcome_file[] = "zeluser-outcome.bin";

// A string goes out as an 8-byte length in the machine's own byte order, then its bytes, so line
// ends and zero bytes in a listing survive. "abc" takes 11 bytes.
void put(std::ostream& out, const std::string& s) {
    std::uint64_t n = s.size();
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(s.data(), static_cast<std::streamsize>(n));
}
void put(std::ostream& out, std::int64_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); }

bool get(std::istream& in, std::int64_t& v) { return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v)); }
bool get(std::istream& in, std::string& s) {
    std::int64_t n = 0;
    // A negative length, or one above 2^40, marks a damaged file and is refused before resize asks
    // for the room.
    if (!get(in, n) || n < 0 || n > (std::int64_t{1} << 40)) return false;
    s.resize(static_cast<std::size_t>(n));
    return static_cast<bool>(in.read(s.data(), n));
}

// Written to a new file, then renamed: a reader never sees half an outcome.
void write_outcome(const Outcome& o) {
    // The part file lies in the same folder as the final one, so the rename replaces a name and
    // copies no data. Writing again later replaces the earlier outcome, which is how the final
    // result takes the place of a partial one.
    const std::string part = std::string(outcome_file) + ".part";
    {
        // The inner block closes the stream before the rename. The order of the puts is the file's
        // whole format: read_outcome must take the same fields in the same order, so change both
        // together.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        put(out, std::int64_t{o.complete});
        put(out, std::int64_t{o.exit_code});
        put(out, std::int64_t{o.identity});
        put(out, o.message);
        put(out, o.listing);
        put(out, o.replay_file);
        put(out, static_cast<std::int64_t>(o.columns.size()));
        for (const std::string& c : o.columns) put(out, c);
        put(out, static_cast<std::int64_t>(o.values.size()));
        // The doubles go out as raw bytes, so NaN and infinity come back exactly as they were,
        // with no rounding through text.
        out.write(reinterpret_cast<const char*>(o.values.data()),
                  static_cast<std::streamsize>(o.values.size() * sizeof(double)));
        put(out, static_cast<std::int64_t>(o.checks.size()));
        for (const CheckOutcome& c : o.checks) {
            put(out, std::int64_t{c.passed});
            put(out, c.name);
            put(out, c.detail);
        }
        // Flushing first makes a late write error, such as a full disk, show in the stream's
        // state. On failure the rename is skipped and the outcome already in place, if there is
        // one, stays.
        out.flush();
        if (!out) return;
    }
    // The error_code form reports through ec instead of throwing, so a rename that fails raises
    // nothing in the child.
    std::error_code ec;
    fs::rename(part, outcome_file, ec);
}

// Reads what write_outcome wrote. False means no file, or one that ends early or holds a bad
// count; the fields read up to there stay in o, so the caller must look at the result before
// relying on them.
bool read_outcome(const fs::path& path, Outcome& o) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::int64_t complete = 0, code = 0, identity = 0, n = 0;
    if (!get(in, complete) || !get(in, code) || !get(in, identity)) return false;
    o.complete = complete != 0;
    o.exit_code = static_cast<int>(code);
    o.identity = static_cast<int>(identity);
    // The last get on this line takes the number of columns, which sizes the loop below.
    if (!get(in, o.message) || !get(in, o.listing) || !get(in, o.replay_file) || !get(in, n)) return false;
    o.columns.resize(static_cast<std::size_t>(n));
    for (std::string& c : o.columns)
        if (!get(in, c)) return false;
    if (!get(in, n) || n < 0) return false;
    o.values.resize(static_cast<std::size_t>(n));
    if (!in.read(reinterpret_cast<char*>(o.values.data()), n * static_cast<std::int64_t>(sizeof(double)))) return false;
    if (!get(in, n) || n < 0) return false;
    // The checks are appended one by one as they are read, so a count that is too large ends at
    // the first short read rather than in one large allocation.
    for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t passed = 0;
        CheckOutcome c;
        if (!get(in, passed) || !get(in, c.name) || !get(in, c.detail)) return false;
        c.passed = passed != 0;
        o.checks.push_back(c);
    }
    return true;
}

// Copies just what the driver produced. The flag complete, the identity and the checks are the
// caller's to set and stay as they were.
void take_result(Outcome& o, const RunResult& r) {
    o.exit_code = r.exit_code;
    o.message = r.message;
    o.listing = r.listing;
    o.replay_file = r.replay_file;
    o.columns = r.columns;
    o.values = r.values;
}

using Body = std::function<void(const Session&, Outcome&)>;

// In the child, in the run folder: the session, the body, the outcome; the child's exit
// status is the run's exit code.
[[noreturn]] void child_main(const std::string& library, const Body& body) {
    install_crash_report();  // before the library gets its service table
    Outcome o;
    std::string error;
    auto session = Session::open(library, error);
    if (!session) {
        // A library that will not open is a finished run with exit code 1: marked complete, so
        // that the parent takes the code and the message from the file.
        o.complete = true;
        o.exit_code = 1;
        o.message = error;
        write_outcome(o);
        // _Exit does not flush the C streams, so it is done by hand; otherwise text still in a
        // buffer would be missing from output.log.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Set before the body runs, because the partial outcomes written during a run are copies of o
    // and carry the identity with them.
    o.identity = session->identity_code();
    body(*session, o);
    o.complete = true;
    write_outcome(o);
    std::fflush(nullptr);
    // _Exit skips exit handlers and static destructors, which a forked child has inherited from
    // the Python process. The system passes on only the low 8 bits of the code (256 would arrive
    // as 0); the outcome file keeps the whole number.
    std::_Exit(o.exit_code);
}

// What the parent learns of a run: the outcome (if the child wrote one), how the child
// ended, and what it wrote on standard output and standard error.
py::dict run_child(const std::string& library, const std::string& run_dir, const Body& body) {
    // Made absolute once, so the paths built from it hold whatever folder the process is in.
    fs::path dir = fs::absolute(run_dir);
    fs::create_directories(dir);
    // An outcome left by an earlier run in the same folder must go first: a child that ends before
    // writing its own would otherwise be credited with the old result.
    fs::remove(dir / outcome_file);
    const fs::path out_log = dir / "output.log", err_log = dir / "error.log";
    int status_code = 0;
#ifndef _WIN32
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("zeluser: cannot start the run's process: fork failed");
    if (pid == 0) {
        // Nothing of Python runs here: the driver, then _Exit. Python's own handlers would
        // only set a flag nobody reads: Ctrl-C and SIGTERM end the run, as they end zelhost.
        for (int signal : {SIGINT, SIGTERM, SIGPIPE}) std::signal(signal, SIG_DFL);
        // Descriptors 1 and 2 themselves are redirected, so output from C stdio, C++ streams and
        // direct writes by the law all ends up in the two logs. Each run starts them empty.
        int out = ::open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 70 with no outcome file tells the parent that the child failed before the driver
        // started.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) std::_Exit(70);
        ::close(out);
        ::close(err);
        // Does not return, so the child never goes on into the parent's code below.
        child_main(library, body);
    }
    int status = 0;
    {
        // Waiting needs nothing from Python, so the lock is released and other Python threads go
        // on during a long run. The loop repeats the wait when a signal interrupts it.
        py::gil_scoped_release release;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A normal exit gives its own code, death by a signal 128 plus the signal's number, as shells
    // do: an exit with 3 gives 3, a kill by signal 9 gives 137.
    status_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
#else
    // No fork on Windows: the run takes place in this process, which a crashing law ends.
    fs::path here = fs::current_path();
    // The bodies open trace.log by its bare name and write_outcome does the same with its file, so
    // the run folder has to be the current one before the session opens.
    fs::current_path(dir);
    {
        Outcome o;
        std::string error;
        auto session = Session::open(library, error);
        if (!session) {
            o.exit_code = 1;
            o.message = error;
        } else {
            o.identity = session->identity_code();
            body(*session, o);
        }
        o.complete = true;
        write_outcome(o);
        status_code = o.exit_code;
    }
    fs::current_path(here);
#endif
    Outcome o;
    // The process is finished here, so the file no longer changes. A missing file is an ordinary
    // result, reported as have_outcome false.
    bool have = read_outcome(dir / outcome_file, o);
    py::dict d;
    d["status"] = status_code;
    d["have_outcome"] = have;
    d["complete"] = have && o.complete;
    // The recorded code counts only for a complete outcome. A child killed by signal 9 after
    // writing a partial one gives have_outcome true, complete false and exit_code 137, with the
    // rows of the steps done so far still in values.
    d["exit_code"] = have && o.complete ? o.exit_code : status_code;
    d["message"] = o.message;
    d["listing"] = o.listing;
    d["replay_file"] = o.replay_file;
    d["identity"] = o.identity;
    d["columns"] = o.columns;
    // No columns means no rows, which also avoids a division by zero. Values that do not fill a
    // row are dropped: 10 values under 3 columns give 3 rows.
    const std::size_t ncol = o.columns.size(), nrow = ncol ? o.values.size() / ncol : 0;
    py::array_t<double> values({nrow, ncol});
    if (nrow * ncol != 0) std::copy(o.values.begin(), o.values.begin() + nrow * ncol, values.mutable_data());
    d["values"] = values;
    py::list checks;
    for (const CheckOutcome& c : o.checks) checks.append(py::make_tuple(c.name, c.passed, c.detail));
    d["checks"] = checks;
    d["stdout"] = read_file_bytes(out_log.string());
    d["stderr"] = read_file_bytes(err_log.string());
    // The trace is opened by the body, so there may be none, as after identity or a library that
    // did not open; the entry is then an empty string.
    d["trace"] = fs::exists(dir / "trace.log") ? read_file_bytes((dir / "trace.log").string()) : std::string();
    d["run_dir"] = dir.string();
    return d;
}

// A loading as arrays: per step its end time, time step, stress control per component and
// value (strain increment, or stress at the end of the step).
py::dict loading_arrays(const Loading& loading) {
    // One row per step, and for stress and values one column per component, six in all. run_point
    // wants its arrays in this same shape.
    const std::size_t n = loading.steps.size();
    py::array_t<double> times(n), timesteps(n), values({n, std::size_t{6}});
    py::array_t<bool> stress({n, std::size_t{6}});
    // The unchecked views do no bounds checks; the loops keep to the n and 6 the arrays were made
    // with.
    auto t = times.mutable_unchecked<1>();
    auto dt = timesteps.mutable_unchecked<1>();
    auto v = values.mutable_unchecked<2>();
    auto s = stress.mutable_unchecked<2>();
    for (std::size_t k = 0; k < n; ++k) {
        const Step& step = loading.steps[k];
        t(k) = step.time;
        dt(k) = step.timestep;
        for (std::size_t c = 0; c < 6; ++c) {
            v(k, c) = step.value[c];
            // True for stress, false for strain; run_point turns the flag back into a Control the
            // same way.
            s(k, c) = step.control[c] == Control::stress;
        }
    }
    py::dict d;
    d["times"] = times;
    d["timesteps"] = timesteps;
    d["stress"] = stress;
    d["values"] = values;
    d["description"] = loading.description;
    return d;
}

// Turns a failed conversion into a Python ValueError that names the place, such as "block 0:
// times", instead of pybind11's general cast error.
std::vector<double> numbers(const py::handle& h, const std::string& what) {
    try {
        return h.cast<std::vector<double>>();
    } catch (const py::cast_error&) {
        throw py::value_error(what + " wants a list of numbers");
    }
}

// The test files' loading blocks, given as dicts of the same keys.
py::dict blocks_loading(const py::list& blocks, double start) {
    std::vector<Block> list;
    int index = 0;
    for (const py::handle& item : blocks) {
        // Blocks are counted from 0 in the messages; the increment readies the number for the next
        // one.
        const std::string at = "block " + std::to_string(index++);
        py::dict t = item.cast<py::dict>();
        for (const auto& kv : t) {
            std::string key = kv.first.cast<std::string>();
            // A key that is neither a setting nor a component is refused, so a misspelt component
            // cannot pass for one that was left out.
            if (key != "times" && key != "steps" && key != "repeat" && component_index(key) < 0)
                throw py::value_error(at + ": unknown key " + key);
        }
        Block b;
        if (!t.contains("times") || !t.contains("steps")) throw py::value_error(at + ": wants times and steps");
        b.times = numbers(t["times"], at + ": times");
        if (b.times.size() < 2) throw py::value_error(at + ": times wants two times or more");
        // Written as not greater, rather than less or equal, so that a NaN among the times is
        // refused as well.
        for (std::size_t k = 1; k < b.times.size(); ++k)
            if (!(b.times[k] > b.times[k - 1])) throw py::value_error(at + ": times must increase");
        py::object steps = t["steps"];
        // A single integer applies to each segment: times 0, 1, 3 with steps 5 become the counts 5
        // and 5, ten steps in all.
        if (py::isinstance<py::int_>(steps))
            b.steps.assign(b.times.size() - 1, steps.cast<int>());
        else
            b.steps = steps.cast<std::vector<int>>();
        if (b.steps.size() != b.times.size() - 1)
            throw py::value_error(at + ": steps wants one count per segment between the times");
        // Summed in a wider type than the counts, since two counts of 2000000000 already exceed an
        // int.
        long long total = 0;
        for (int s : b.steps) {
            if (s < 1) throw py::value_error(at + ": steps must be 1 or more");
            total += s;
        }
        b.repeat = t.contains("repeat") ? t["repeat"].cast<int>() : 1;
        // Steps of 10 and 20 with repeat 3 count as 90. The limit is applied block by block here;
        // run_point checks the length of the whole loading again.
        if (b.repeat < 1 || total * b.repeat > max_steps)
            throw py::value_error(at + ": repeat must be 1 or more, and a run takes at most " +
                                  std::to_string(max_steps) + " steps");
        for (int c = 0; c < 6; ++c) {
            if (!t.contains(component_names[c])) continue;
            py::dict ct = t[component_names[c]].cast<py::dict>();
            // Exactly one key: a component follows either a strain or a stress history, so giving
            // both is refused like giving neither.
            if (ct.size() != 1 || !(ct.contains("strain") || ct.contains("stress")))
                throw py::value_error(at + ": " + component_names[c] + " wants {'strain': [...]} or {'stress': [...]}");
            bool stress = ct.contains("stress");
            b.given[c] = true;
            b.history[c].control = stress ? Control::stress : Control::strain;
            b.history[c].values = numbers(ct[stress ? "stress" : "strain"], at + ": " + component_names[c]);
            // Values belong to the times, not to the segments between them: three times want three
            // values but two step counts.
            if (b.history[c].values.size() != b.times.size())
                throw py::value_error(at + ": " + component_names[c] + " wants one value per time");
        }
        list.push_back(b);
    }
    return loading_arrays(from_blocks(list, start, "piecewise loading"));
}

py::dict path_loading(const std::string& name, int steps, double increment, double timestep) {
    Loading loading;
    std::string error;
    // The range is checked before named_path is asked for any steps; what named_path itself
    // refuses comes back in error and is raised as a ValueError.
    if (steps < 1 || steps > max_steps)
        throw py::value_error("steps must be 1 to " + std::to_string(max_steps));
    if (!named_path(name, steps, increment, timestep, loading, error)) throw py::value_error(error);
    return loading_arrays(loading);
}

// With an empty body the run is just the opening of the library, so the dict carries the identity
// and a values array without rows or columns.
py::dict identity(const std::string& library, const std::string& run_dir) {
    return run_child(library, run_dir, [](const Session&, Outcome&) {});
}

// Checks everything and builds the setup in the calling process, before the run starts, so a bad
// argument raises a ValueError. Once run_child is called, failures of the driver come back in the
// returned dict.
py::dict run_point(const std::string& library, const std::string& run_dir, const std::string& family_name, int law,
                   const std::string& si_text, double density, const std::vector<std::string>& state,
                   const std::vector<std::pair<std::string, double>>& initial, bool fpe,
                   double tolerance, int iterations, double min_substep,
                   py::array_t<double, py::array::c_style | py::array::forcecast> times,
                   py::array_t<double, py::array::c_style | py::array::forcecast> timesteps,
                   py::array_t<bool, py::array::c_style | py::array::forcecast> stress,
                   py::array_t<double, py::array::c_style | py::array::forcecast> values,
                   const std::string& description) {
    RunSetup setup;
    setup.family = find_family(family_name, Kind::law);
    if (!setup.family) throw py::value_error("unknown family " + family_name);
    setup.law = law;
    setup.si_text = si_text;
    setup.density = density;
    setup.fpe = fpe;
    setup.newton.tolerance = tolerance;
    setup.newton.iterations = iterations;
    setup.newton.min_substep = min_substep;
    for (const std::string& text : state) {
        StateColumn c;
        if (!parse_state(text, c)) throw py::value_error(std::string("state wants ") + state_forms + ", not " + text);
        setup.state.push_back(c);
    }
    // Looks at the setup as a whole, so it comes after all the state columns are in.
    if (std::string why = state_names_error(setup); !why.empty()) throw py::value_error(why);
    for (const auto& [name, value] : initial) {
        // The setup passed here already holds the state columns and the initial values accepted
        // before this one; keep those steps in this order.
        if (std::string why = initial_error(setup, name); !why.empty())
            throw py::value_error("initial " + name + ": " + why);
        if (!std::isfinite(value)) throw py::value_error("initial " + name + ": the value is not finite");
        setup.initial.emplace_back(name, value);
    }
    const py::ssize_t n = times.shape(0);
    // The views below read without bounds checks, so these shapes must hold before the first
    // access.
    if (times.ndim() != 1 || timesteps.ndim() != 1 || timesteps.shape(0) != n || stress.ndim() != 2 ||
        values.ndim() != 2 || stress.shape(0) != n || values.shape(0) != n || stress.shape(1) != 6 ||
        values.shape(1) != 6)
        throw py::value_error("the loading wants times and timesteps of n steps, stress and values of n x 6");
    if (n < 1 || n > max_steps) throw py::value_error("a loading takes 1 to " + std::to_string(max_steps) + " steps");
    auto t = times.unchecked<1>();
    auto dt = timesteps.unchecked<1>();
    auto s = stress.unchecked<2>();
    auto v = values.unchecked<2>();
    for (py::ssize_t k = 0; k < n; ++k) {
        Step step;
        step.time = t(k);
        step.timestep = dt(k);
        // The negated comparison refuses a NaN time step along with zero and negative ones.
        // Messages count steps from 1, unlike the index k.
        if (!std::isfinite(step.time) || !(step.timestep > 0))
            throw py::value_error("step " + std::to_string(k + 1) + ": the time must be finite and the time step above 0");
        for (int c = 0; c < 6; ++c) {
            step.control[c] = s(k, c) ? Control::stress : Control::strain;
            step.value[c] = v(k, c);
            if (!std::isfinite(step.value[c]))
                throw py::value_error("step " + std::to_string(k + 1) + ": the " + component_names[c] +
                                      " value is not finite");
        }
        setup.loading.steps.push_back(step);
    }
    setup.loading.description = description;
    setup.loading_origin = "loading";
    // The lambda holds its own copy of the setup. Its body runs with the run folder as the current
    // folder, hence the bare trace.log and the replay path built from current_path.
    return run_child(library, run_dir, [setup](const Session& session, Outcome& o) {
        std::ofstream trace("trace.log");
        const std::string replay = (fs::current_path() / "replay.toml").string();
        // The callback saves the rows so far into a copy of o, marked incomplete, so o itself is
        // untouched. If the process ends inside the law, the last such file is what the parent
        // finds; after a normal return the complete outcome replaces it.
        RunResult r = drive(session, setup, trace, std::cerr, replay, [&o](const RunResult& so_far) {
            Outcome partial = o;
            take_result(partial, so_far);
            partial.complete = false;
            write_outcome(partial);
        });
        take_result(o, r);
    });
}

// A test file as `zelhost test` runs one: the run, then its checks; a reader test's checks.
py::dict run_test(const std::string& library, const std::string& run_dir, const std::string& file, bool fpe) {
    // Resolved against the caller's folder now, because the body opens it after the current folder
    // has changed.
    const std::string path = fs::absolute(file).string();
    return run_child(library, run_dir, [path, fpe](const Session& session, Outcome& o) {
        TestFile test;
        std::string error;
        // The file is loaded inside the run, so a bad test file shows up as exit_usage and a
        // message in the result, not as a Python exception.
        if (!load_test(path, test, error)) {
            o.exit_code = exit_usage;
            o.message = error;
            return;
        }
        // The argument can switch this on for a test that does not ask for it, but cannot switch
        // it off.
        test.run.fpe = test.run.fpe || fpe;
        if (test.run.kind == Kind::reader) {
            ReaderResult read;
            o.checks = run_reader_test(session, test.reader, read);
            // The temporary stream closes at the end of the statement, so the trace is on disk
            // before the outcome is written.
            std::ofstream("trace.log") << read.printed.trace << read.buffer_note;
            o.listing = read.printed.listing;
        } else {
            std::ofstream trace("trace.log");
            const std::string replay = (fs::current_path() / "replay.toml").string();
            RunResult r = drive(session, test.run, trace, std::cerr, replay, [&o](const RunResult& so_far) {
                Outcome partial = o;
                take_result(partial, so_far);
                partial.complete = false;
                write_outcome(partial);
            });
            take_result(o, r);
            // Written before the exit code is looked at, so a failed run still leaves its rows in
            // the table.
            std::ofstream csv(test.name + ".csv");
            write_csv(csv, r);
            // A failed run keeps the driver's own exit code and message, and its checks are not
            // evaluated.
            if (r.exit_code != 0) return;
            o.checks = evaluate(test, r);
        }
        // Starts true, so a test without checks passes. The exit code and message change only when
        // a check fails.
        bool all = true;
        for (const CheckOutcome& c : o.checks) all = all && c.passed;
        if (!all) {
            o.exit_code = exit_check_failed;
            o.message = "a check failed";
        }
    });
}

// Lists the families of the kind run_point looks up, so these are the names to offer for its
// family_name.
std::vector<std::string> law_families() {
    std::vector<std::string> names;
    for (const Family& f : families())
        if (f.kind == Kind::law) names.push_back(f.name);
    return names;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "zeluser's material point driver (the driver of zelhost mat), run in a child process";
    m.def("identity", &identity);
    m.def("run_point", &run_point);
    m.def("run_test", &run_test);
    m.def("blocks_loading", &blocks_loading, py::arg("blocks"), py::arg("start") = 0.0);
    m.def("path_loading", &path_loading);
    m.def("law_families", &law_families);
    // Exported as plain integers, so Python code can compare them directly with the exit_code
    // entry of a result.
    m.attr("exit_usage") = static_cast<int>(exit_usage);
    m.attr("exit_non_finite") = static_cast<int>(exit_non_finite);
    m.attr("exit_no_convergence") = static_cast<int>(exit_no_convergence);
    m.attr("exit_crash") = static_cast<int>(exit_crash);
    m.attr("exit_outside_blocks") = static_cast<int>(exit_outside_blocks);
    m.attr("exit_reader_failed") = static_cast<int>(exit_reader_failed);
    m.attr("exit_inverted") = static_cast<int>(exit_inverted);
    m.attr("exit_process_ended") = static_cast<int>(exit_process_ended);
    // The reason of a failed run, read from its report as zelhost reads it.
    m.def("failure_reason", [](const std::string& text) { return failure_reason(split_lines(text)); });
    m.def("run_ended_message", &run_ended_message);
}
