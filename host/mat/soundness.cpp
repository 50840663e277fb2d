// zelhost mat check: a law's soundness along built-in strain paths. Every check drives the
// law through the driver core (drive(), or its schemes step by step) and compares runs;
// a run that stops is reported by the check that owns its reason (overrun, finite, run),
// and the checks that needed it say so instead of judging.
#include <algorithm>
#include <deque>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "mat/run.hpp"
#include "mat/checks.hpp"
#include "mat/diagnostics.hpp"
#include "mat/driving.hpp"
#include "mat/families.hpp"
#include "mat/run_results.hpp"
#include "core/capture.hpp"
#include "core/services.hpp"

#include "platform/platform.hpp"

namespace zelhost {
namespace {

namespace fs = std::filesystem;
using namespace mat;

// The checks in report order, with what each tolerates (docs/mat-check.md says more).
struct CheckKind {
    // Must equal the name check_law gives to judge or always. report goes through this table and
    // picks the outcomes by name, so one under another name would be left out of both the printed
    // lines and the failure count.
    const char* name;
    const char* what;
};
constexpr CheckKind check_kinds[] = {
    {"overrun", "no write into the guard zones around any block the law is handed"},
    {"finite", "every value the law returns finite and within a bound of the inputs' scale"},
    {"interleaving", "points stepped in turn match their own runs bit for bit"},
    {"threads", "points on threads at once match their own runs bit for bit"},
    {"determinism", "the same run twice bit for bit"},
    {"objectivity", "rotated strain paths give the rotated stresses to 1e-9 of the largest stress"},
    {"dissipation", "the work on a closed strain cycle at least -1e-9 of the work flowing in and out"},
    {"sound-speed", "the returned sound speed at least the wave speed of the measured stiffness, less 1e-6"},
    {"zero-increment", "a step without strain increment keeps stress and state to 1e-12 of the largest stress"},
    {"step-size", "N, 2N, 4N steps converge at an order of at least 0.5, or agree to 1e-10"},
    {"units", "input fields, density and time rescaled give the rescaled stresses and sound speed to 1e-9"},
};
// The tolerances are pure ratios: a check weighs a difference against a scale from its own runs,
// such as the largest stress. The texts in check_kinds spell the numbers out and have to follow a
// change here.
constexpr double objectivity_tolerance = 1e-9;
constexpr double dissipation_tolerance = 1e-9;
constexpr double sound_speed_tolerance = 1e-6;
constexpr double zero_increment_tolerance = 1e-12;
constexpr double step_agreement = 1e-10;
constexpr double least_order = 0.5;
constexpr double units_tolerance = 1e-9;
// The messages in Runner::bound spell out 1e3 and 1e6, so they have to be changed along with these
// two.
constexpr double output_bound = 1e3;        // stresses, sound speed: times the inputs' scale
constexpr double state_output_bound = 1e6;  // state values

// skip means that the check could not judge: a run it needed stopped, an option it needs was not
// given, or the test file switched it off. It is counted apart from the failures and leaves the
// exit code alone.
enum class Verdict { pass, fail, skip };
struct Outcome {
    Verdict verdict = Verdict::pass;
    std::string detail;
};
Outcome passed(const std::string& d) { return {Verdict::pass, d}; }
Outcome failed(const std::string& d) { return {Verdict::fail, d}; }

// Six digits, for values quoted in messages; g below gives three, enough for ratios and
// tolerances. Numbers that a child process reads back go through exact instead.
std::string n6(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}
std::string g(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A path: segments of equal steps, each a strain increment per step.
struct Segment {
    // The tensor strain added in each step, not the total of the segment: 10 steps of 1e-3 reach a
    // strain of 0.01.
    Six increment;
    int steps;
};
// component counts in the order of tensor below, xx, yy, zz, xy, yz, zx, so 3 is the xy shear. It
// must lie in 0 to 5.
Six along(int component, double value) {
    Six s{};
    s[static_cast<std::size_t>(component)] = value;
    return s;
}
// Lays the segments end to end on one running clock. A step carries the time at its end, so the
// first stands at timestep and not at 0: two segments of 2 steps at 0.5 give 0.5, 1, 1.5 and 2.
Loading make_path(const std::vector<Segment>& segments, double timestep, const std::string& description) {
    Loading l;
    l.description = description;
    double time = 0;
    for (const Segment& seg : segments)
        for (int k = 0; k < seg.steps; ++k) {
            Step s;
            time += timestep;
            s.time = time;
            s.timestep = timestep;
            // All six components are imposed as strain, so the stresses are the law's answer
            // alone, and check_objectivity can turn a step by turning its six values.
            s.control.fill(Control::strain);
            s.value = seg.increment;
            l.steps.push_back(s);
        }
    return l;
}
// Works on its own copy, so the caller's path stays as it was. Times and the number of steps do
// not change, which lets points at different amplitudes be stepped side by side.
Loading scaled(Loading l, double factor) {
    for (Step& s : l.steps)
        for (double& v : s.value) v *= factor;
    return l;
}
// The same strain in `refine` times the steps.
Loading refined(const Loading& l, int refine) {
    Loading out;
    out.description = l.description;
    // Increment and time step are both divided, so strain rate, total strain and end time stay the
    // same: one step of 1e-3 over 0.4 with refine = 4 becomes four of 2.5e-4 over 0.1. refine must
    // be at least 1.
    double time = 0;
    for (const Step& s : l.steps)
        for (int k = 0; k < refine; ++k) {
            Step t = s;
            t.timestep = s.timestep / refine;
            time += t.timestep;
            t.time = time;
            for (double& v : t.value) v /= refine;
            out.steps.push_back(t);
        }
    return out;
}

using Matrix = std::array<std::array<double, 3>, 3>;
// The shears go in as they are, as tensor components. Doubled engineering shears would have to be
// halved first, or the rotation would mix them wrongly with the normal components.
Matrix tensor(const Six& s) {
    return {{{s[0], s[3], s[5]}, {s[3], s[1], s[4]}, {s[5], s[4], s[2]}}};
}
// The inverse of tensor. It reads one entry of each off-diagonal pair, so the matrix has to be
// symmetric.
Six components(const Matrix& m) { return {m[0][0], m[1][1], m[2][2], m[0][1], m[1][2], m[2][0]}; }
// Computes r t r^T, and serves both for strains going in and for stresses coming out. A strain a
// in xx turned 30 degrees about z becomes 0.75a in xx, 0.25a in yy and 0.433a in xy.
Six rotated(const Matrix& r, const Six& s) {
    Matrix t = tensor(s), out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) out[i][j] += r[i][k] * t[k][l] * r[j][l];
    return components(out);
}
// Rodrigues' formula, right-handed about the axis. The axis is brought to length 1 here, so {1, 1,
// 1} can be passed as it stands, but a zero vector would divide by zero.
Matrix rotation(std::array<double, 3> axis, double degrees) {
    double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& a : axis) a /= n;
    const double t = degrees * 3.14159265358979323846 / 180, c = std::cos(t), s = std::sin(t);
    const double x = axis[0], y = axis[1], z = axis[2];
    return {{{c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
             {y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s},
             {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)}}};
}

// Tensor shear components: a shear counts twice in a double contraction.
constexpr double weight[6] = {1, 1, 1, 2, 2, 2};

// Relies on the six stress columns standing side by side from sig_xx on, in the order of Six;
// strain_of does the same from eps_xx. If a scheme reordered its columns, the checks would work on
// the wrong values without any error.
Six stress_of(const RunResult& r, std::size_t row) {
    const int k = r.column_index("sig_xx");
    Six s{};
    for (int c = 0; c < 6; ++c) s[static_cast<std::size_t>(c)] = r.row(row)[k + c];
    return s;
}
Six strain_of(const RunResult& r, std::size_t row) {
    const int k = r.column_index("eps_xx");
    Six s{};
    for (int c = 0; c < 6; ++c) s[static_cast<std::size_t>(c)] = r.row(row)[k + c];
    return s;
}
// Looks at the whole run and not just its end, since a path may finish near zero stress. A law
// that returns no stress gives 0, so the callers put a floor of 1e-300 under it before they
// divide.
double largest_stress(const RunResult& r) {
    double m = 0;
    for (std::size_t k = 0; k < r.rows(); ++k)
        for (double v : stress_of(r, k)) m = std::max(m, std::fabs(v));
    return m;
}
int step_of(const RunResult& r, std::size_t row) { return static_cast<int>(r.row(row)[r.column_index("step")]); }

// Runs of the law, each in its own trace and replay file; the ones that stopped are kept.
struct Runner {
    const Session& session;
    // Copied for each run, so that one run's path does not stay in it for the next.
    // check_declared_state and check_units alter the copy in a Runner of their own.
    RunSetup base;
    fs::path dir;
    // Numbers the files of the runs. A second Runner on the same folder starts from this count and
    // hands its own back, so that a name such as 7-cycle.log is not used twice.
    int count = 0;
    // Path name and result of the runs with a non-zero exit code, in the order they were made.
    // check_law draws the overrun, finite and run verdicts from this list.
    std::vector<std::pair<std::string, RunResult>> stopped;

    std::string beyond;  // the first output past its bound, described, or ""

    // A stop is recorded before the caller sees the result, so a check that gets a non-zero
    // exit_code can return not_judged without losing the reason. The bound is applied to stopped
    // runs too, on the rows they have.
    RunResult run(const Loading& loading, const std::string& name) {
        RunSetup setup = base;
        setup.loading = loading;
        setup.loading_origin = "the " + name + " path";
        const std::string tag = std::to_string(++count) + "-" + name;
        std::ofstream trace(dir / (tag + ".log"));
        RunResult r = drive(session, setup, trace, std::cerr, (dir / (tag + "-replay.toml")).string());
        if (r.exit_code != 0) stopped.push_back({name, r});
        bound(r, name);
        return r;
    }

    // Finite is not enough: a stress or sound speed orders of magnitude past what the
    // inputs allow wrecks the solver's step as surely (bounds in docs/mat-check.md).
    void bound(const RunResult& r, const std::string& name) {
        // The first excess is kept and later runs are no longer searched, so the message names the
        // earliest one. A run without columns has nothing to compare.
        if (!beyond.empty() || r.columns.empty()) return;
        const double scale = input_scale(base.si_text);
        // With a largest input of 100 and a density of 4, the limits are 1e5 for a stress, 1e3 *
        // sqrt(25) = 5000 for the sound speed and 1e8 for a state value. The speed has its own
        // form because a wave speed goes as the root of stiffness over density.
        const double stress_bound = output_bound * scale, speed_bound = output_bound * std::sqrt(scale / base.density),
                     state_bound = state_output_bound * scale;
        const std::size_t first_stress = static_cast<std::size_t>(r.column_index("sig_xx")),
                          speed = static_cast<std::size_t>(r.column_index("sound_speed")),
                          state = static_cast<std::size_t>(r.column_index("time")) + 1;
        for (std::size_t k = 0; k < r.rows(); ++k)
            for (std::size_t c = first_stress; c < r.columns.size(); ++c) {
                // The stresses stand before the sound speed and the state values behind time. The
                // columns from the sound speed to time have no bound of their own and are passed
                // over.
                if (c > speed && c < state) continue;
                const double limit = c < speed ? stress_bound : c == speed ? speed_bound : state_bound;
                const double v = r.row(k)[c];
                // Asks whether the value is within the limit, not whether it is past it: NaN fails
                // either comparison and so does not slip through here.
                if (std::fabs(v) <= limit) continue;
                beyond = "the " + name + " run: step " + std::to_string(step_of(r, k)) + ", " + r.columns[c] + " " +
                         n6(v) + " past its bound " + n6(limit) + " (" +
                         (c < speed    ? std::string("1e3 times the largest input field, ") + n6(scale)
                          : c == speed ? "1e3 times the square root of the largest input field over the density"
                                       : std::string("1e6 times the largest input field, ") + n6(scale)) +
                         ")";
                return;
            }
    }
    // The largest magnitude among the numbers of the input lines, at least 1.
    static double input_scale(const std::string& si) {
        // Starts at 1, so that input lines without numbers, or with small ones alone, still leave
        // room in the bounds. A word counts if it is a finite number to its last character: 2.5e3
        // does, 12abc and inf do not.
        double largest = 1;
        std::istringstream in(si);
        for (std::string word; in >> word;) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == 0 && std::isfinite(v)) largest = std::max(largest, std::fabs(v));
        }
        return largest;
    }
};

// A skip and not a failure, since the stop is already reported under overrun, finite or run and
// would otherwise count twice.
Outcome not_judged(const std::string& name) { return {Verdict::skip, "not judged: the " + name + " run stopped"}; }

// The first value where two runs differ, or "".
std::string first_difference(const RunResult& a, const RunResult& b) {
    // Values are compared by their bits, so -0 differs from 0, and a NaN matches a NaN of the same
    // bits. The rows are counted first because the loop indexes b with a's row numbers; both runs
    // must have the same columns.
    if (a.rows() != b.rows()) return std::to_string(a.rows()) + " rows against " + std::to_string(b.rows());
    for (std::size_t r = 0; r < a.rows(); ++r)
        for (std::size_t c = 0; c < a.columns.size(); ++c)
            if (std::memcmp(&a.row(r)[c], &b.row(r)[c], sizeof(double)) != 0)
                return "step " + std::to_string(step_of(a, r)) + ", column " + a.columns[c] + ": " +
                       n6(a.row(r)[c]) + " against " + n6(b.row(r)[c]);
    return "";
}

struct Paths {
    // cycle and square come back to zero strain, which check_dissipation rests on. multiaxial
    // strains xx, xy and yy one after the other and serves as the common path of the checks that
    // compare whole runs.
    Loading uniaxial, shear, multiaxial, cycle, square;
};

Outcome check_determinism(Runner& run, const Paths& p) {
    // Both runs take the same path from copies of the same setup, so a value that the first leaves
    // behind in the law can show up in the second.
    RunResult a = run.run(p.multiaxial, "multiaxial"), b = run.run(p.multiaxial, "multiaxial-again");
    if (a.exit_code || b.exit_code) return not_judged("multiaxial");
    std::string d = first_difference(a, b);
    if (!d.empty())
        return failed("the second run of the multiaxial path differs at " + d +
                      ": the law keeps state between calls outside the storage it is handed, or reads "
                      "uninitialised memory");
    return passed("two runs of the multiaxial path, " + std::to_string(a.rows()) + " steps, bit for bit");
}

// Points at different amplitudes, each in its own element group, stepped in turn: the
// order in which an engine's threads call a law. A point that differs from its own run
// alone saw what another left behind.
Outcome check_interleaving(Runner& run, const Paths& p) {
    // The amplitudes have to differ. With equal ones the points would overwrite a shared variable
    // with the same number, and the sharing would not show.
    const double factors[] = {1.0, 0.55, 0.8};
    const int points = 3;
    std::vector<RunResult> alone;
    std::vector<Loading> loadings;
    for (int k = 0; k < points; ++k) {
        loadings.push_back(scaled(p.cycle, factors[k]));
        // The reference runs come first, each finished before the next one starts. If one of them
        // stops there is nothing to compare with, and the check is not judged.
        alone.push_back(run.run(loadings.back(), "cycle-point-" + std::to_string(k + 1)));
        if (alone.back().exit_code) return not_judged("cycle-point-" + std::to_string(k + 1));
    }
    std::ofstream trace(run.dir / "interleaved.log");
    std::deque<RunSetup> setups;  // each as long as its scheme, which keeps a reference to it
    // Declared after setups and so destroyed before it, which keeps a scheme from outliving the
    // setup it refers to. A deque leaves its elements in place when it grows at the end; a vector
    // could move them and break those references.
    std::vector<std::unique_ptr<Scheme>> schemes;
    std::vector<RunResult> together(points);
    std::vector<State> at(points);
    std::vector<int> number(points);
    for (int k = 0; k < points; ++k) {
        RunSetup& setup = setups.emplace_back(run.base);
        setup.loading = loadings[static_cast<std::size_t>(k)];
        std::string error, listing;
        schemes.push_back(make_scheme(setup, error));
        if (!schemes.back()) return failed(error);
        Failure read = schemes.back()->read(run.session, trace, listing);
        if (read.exit_code) return failed("the reader of point " + std::to_string(k + 1) + ": " + read.message);
        together[static_cast<std::size_t>(k)].columns = schemes.back()->columns();
        number[static_cast<std::size_t>(k)] = schemes.back()->start();
    }
    {
        RunCapture capture;
        RunContext context(run.session, run.base.fpe, capture, trace, std::cerr);
        // Steps outside, points inside: points 1, 2, 3 take their first step, then 1, 2, 3 their
        // second. With the loops swapped, one point would run to its end before the next began,
        // and a value kept from call to call could pass unseen.
        for (std::size_t s = 0; s < p.cycle.steps.size(); ++s)
            for (std::size_t k = 0; k < static_cast<std::size_t>(points); ++k) {
                // The step number and the saved state have to be set before step is called, which
                // gets them as the point's state before the step. run_on_threads keeps the same
                // order.
                at[k].step = number[k];
                schemes[k]->save(at[k]);
                Failure f = schemes[k]->step(context, number[k], loadings[k].steps[s], at[k]);
                if (f.exit_code) return failed("point " + std::to_string(k + 1) + " stepped in turn: " + f.message);
                schemes[k]->row(together[k].values);
                ++number[k];
            }
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(points); ++k) {
        std::string d = first_difference(together[k], alone[k]);
        if (!d.empty())
            return failed("point " + std::to_string(k + 1) + " of " + std::to_string(points) +
                          " stepped in turn with the others differs from its run alone at " + d +
                          ": the law keeps state between calls (a SAVEd or COMMON variable, a static local) "
                          "and is not safe on an engine's threads");
    }
    return passed(std::to_string(points) + " points of the cycle at amplitudes 1, 0.55, 0.8, bit for bit");
}

// Points at different amplitudes, each in its own element group, on threads of their own
// with their own engine thread indices, all at once: as an engine calls a law. A point that
// differs from its own run alone shared something with the others. Overlaps are a matter
// of timing, so the parallel run is made `threads_rounds` times.
constexpr int threads_rounds = 20;

// Threads wait here until all have come, then go on together; one that leaves for good
// counts no more. (A mutex and a condition: std::barrier's waits hang under MinGW.)
class StepBarrier {
public:
    explicit StepBarrier(std::size_t count) : count_(count) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The generation, not arrived_, tells a waiter that it may go on: arrived_ is back at 0
        // after a release and may already count the next round when a slow thread wakes. The
        // predicate also sends a thread that woke for no reason back to waiting.
        const std::size_t generation = generation_;
        // With a count of 3, two threads wait and the third opens the barrier and returns without
        // waiting.
        if (++arrived_ >= count_) {
            next();
            return;
        }
        woken_.wait(lock, [&] { return generation_ != generation; });
    }
    // For a thread that stops early. If the others are already waiting, no further arrival would
    // release them, so it happens here: with 3 threads and 2 waiting, count_ falls to 2 and they
    // go on. With nobody waiting there is no round to close.
    void arrive_and_drop() {
        std::lock_guard<std::mutex> lock(mutex_);
        --count_;
        if (arrived_ >= count_ && arrived_ > 0) next();
    }

private:
    // Must be called with mutex_ held, so that no thread sees the count cleared but the generation
    // still the old one.
    void next() {
        arrived_ = 0;
        ++generation_;
        woken_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable woken_;
    // All three are guarded by mutex_: the threads still taking part, those that have come in this
    // round, and the number of rounds released.
    std::size_t count_, arrived_ = 0, generation_ = 0;
};

// One parallel run of every point; "" or why it failed, with the rows in `together`.
std::string run_on_threads(Runner& run, const std::vector<Loading>& loadings, std::ostream& trace,
                           std::vector<RunResult>& together) {
    const std::size_t points = loadings.size();
    // A scheme keeps a reference to its setup: each setup lives as long as its scheme.
    std::deque<RunSetup> setups;
    std::vector<std::unique_ptr<Scheme>> schemes;
    // Clears the rows of the round before, since check_threads passes the same vector each time.
    // Without it, the new rows would be added to the old ones.
    together.assign(points, {});
    for (std::size_t k = 0; k < points; ++k) {
        RunSetup& setup = setups.emplace_back(run.base);
        setup.loading = loadings[k];
        std::string error, listing;
        schemes.push_back(make_scheme(setup, error));
        if (!schemes.back()) return error;
        Failure read = schemes.back()->read(run.session, trace, listing);  // readers one after the other
        if (read.exit_code) return "the reader of point " + std::to_string(k + 1) + ": " + read.message;
        together[k].columns = schemes.back()->columns();
        // Room for one row per step is set aside before the threads start, so that adding those
        // rows needs no allocation between the overlapping calls.
        together[k].values.reserve(together[k].columns.size() * loadings[k].steps.size());
    }
    // Sized before the threads start and not resized after. A worker writes at its own index k
    // alone, here and in logs, schemes and together, so these need no lock.
    std::vector<Failure> failures(points);
    std::vector<std::ostringstream> logs(points);
    {
        RunCapture capture;  // one capture around every thread: no call takes from it
        // Every step starts on every thread together, so that the calls overlap.
        StepBarrier together_at(points);
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < points; ++k)
            workers.emplace_back([&, k] {
                platform::prepare_thread_for_crash_report();
                // Thread indices start at 1, so point k + 1 runs on index k + 1, as the messages
                // say. The index is set before the scheme is used on this thread.
                Services::set_thread_index(static_cast<int>(k) + 1);
                RunContext context(run.session, run.base.fpe, logs[k]);
                State at;
                int number = schemes[k]->start();
                for (const Step& step : loadings[k].steps) {
                    at.step = number;
                    schemes[k]->save(at);
                    // Saving the state comes before the wait and the law's step straight after it.
                    // Work placed between the two would spread the threads out again and make
                    // overlapping calls rarer.
                    together_at.arrive_and_wait();
                    failures[k] = schemes[k]->step(context, number, step, at);
                    if (failures[k].exit_code) {
                        // If it returned without leaving the barrier, the other threads would wait
                        // for it at their next step, and the join below would not come back.
                        together_at.arrive_and_drop();
                        return;
                    }
                    schemes[k]->row(together[k].values);
                    ++number;
                }
            });
        // Joined before anything is gathered, so that output, logs, failures and rows are read
        // when no worker can write to them any more.
        for (std::thread& w : workers) w.join();
        trace << capture.take();
    }
    // Each thread had a log of its own, as one stream cannot be shared without a lock. They are
    // added point by point, so lines of different threads do not mix.
    for (std::size_t k = 0; k < points; ++k) trace << logs[k].str();
    for (std::size_t k = 0; k < points; ++k)
        if (failures[k].exit_code)
            return "point " + std::to_string(k + 1) + " on thread index " + std::to_string(k + 1) + ": " +
                   failures[k].message;
    return "";
}

Outcome check_threads(Runner& run, const Paths& p, int threads) {
    const std::size_t points = static_cast<std::size_t>(threads);
    std::vector<Loading> loadings;
    std::vector<RunResult> alone;
    // The amplitudes fall evenly from 1 and stay above 0.5: 4 threads get 1, 0.875, 0.75 and
    // 0.625. As they differ from point to point, a value picked up from another thread changes the
    // result.
    auto factor = [&](std::size_t k) { return 1 - 0.5 * static_cast<double>(k) / static_cast<double>(points); };
    for (std::size_t k = 0; k < points; ++k) {
        const std::string name = "cycle-thread-" + std::to_string(k + 1);
        loadings.push_back(scaled(p.cycle, factor(k)));
        // The reference runs are made once, one after the other on the calling thread, and all
        // rounds are compared with them.
        alone.push_back(run.run(loadings.back(), name));
        if (alone.back().exit_code) return not_judged(name);
    }
    std::ofstream trace(run.dir / "threads.log");
    std::vector<RunResult> together;
    for (int round = 1; round <= threads_rounds; ++round) {
        const std::string stopped = run_on_threads(run, loadings, trace, together);
        if (!stopped.empty()) return failed("round " + std::to_string(round) + ", " + stopped);
        for (std::size_t k = 0; k < points; ++k) {
            std::string d = first_difference(together[k], alone[k]);
            if (!d.empty())
                return failed("point " + std::to_string(k + 1) + " of " + std::to_string(points) + " (thread index " +
                              std::to_string(k + 1) + ", amplitude " + g(factor(k)) + ") on threads at once, round " +
                              std::to_string(round) + ", differs from its run alone at " + d +
                              ": the law shares state between calls on different threads (a SAVEd or COMMON "
                              "variable, a static local, a Fortran local given an initial value, which is SAVEd; "
                              "the library builds Fortran with -frecursive, so its other locals are each call's "
                              "own) and is not safe on an engine's threads");
        }
    }
    return passed(std::to_string(points) + " points of the cycle at amplitudes 1 to " + g(factor(points - 1)) +
                  " on " + std::to_string(points) + " threads at once, " + std::to_string(threads_rounds) +
                  " rounds, bit for bit");
}

Outcome check_objectivity(Runner& run, const Paths& p) {
    // A family with fewer than six components is turned about z alone. That mixes xx, yy and xy
    // and leaves zz as it is, whereas other axes would bring in the yz and zx shears.
    const bool solid = run.base.family->components.size() == 6;
    struct Turn {
        std::array<double, 3> axis;
        double degrees;
        const char* name;
    };
    std::vector<Turn> turns = {{{0, 0, 1}, 30, "30 degrees about z"}, {{0, 0, 1}, 135, "135 degrees about z"}};
    if (solid) {
        turns.push_back({{1, 0, 0}, 45, "45 degrees about x"});
        turns.push_back({{1, 1, 1}, 70, "70 degrees about (1,1,1)"});
    }
    RunResult base = run.run(p.multiaxial, "multiaxial");
    if (base.exit_code) return not_judged("multiaxial");
    const double scale = std::max(largest_stress(base), 1e-300);
    double worst = 0;
    std::string where = "";
    for (std::size_t t = 0; t < turns.size(); ++t) {
        Matrix r = rotation(turns[t].axis, turns[t].degrees);
        Loading l = p.multiaxial;
        // Turning the increments one by one is enough: rotation is linear, so the strain they add
        // up to is turned by the same matrix.
        for (Step& s : l.steps) s.value = rotated(r, s.value);
        RunResult turned = run.run(l, "multiaxial-rotated-" + std::to_string(t + 1));
        if (turned.exit_code) return not_judged("multiaxial-rotated-" + std::to_string(t + 1));
        for (std::size_t k = 0; k < base.rows() && k < turned.rows(); ++k) {
            // For an isotropic law it makes no difference whether the strain is turned before the
            // call or the stress after it; got is the first, want the second. Dividing by the
            // largest stress of the run keeps components near zero from producing large ratios.
            Six want = rotated(r, stress_of(base, k)), got = stress_of(turned, k);
            for (int c = 0; c < 6; ++c) {
                double e = std::fabs(want[static_cast<std::size_t>(c)] - got[static_cast<std::size_t>(c)]) / scale;
                if (e > worst) {
                    worst = e;
                    where = std::string(turns[t].name) + ", step " + std::to_string(step_of(turned, k)) + ", sig_" +
                            component_names[c] + " " + n6(got[static_cast<std::size_t>(c)]) +
                            " against the rotated " + n6(want[static_cast<std::size_t>(c)]);
                }
            }
        }
    }
    std::string figure = "largest difference " + g(worst) + " of the largest stress";
    if (worst > objectivity_tolerance)
        return failed(figure + " (tolerance " + g(objectivity_tolerance) + ") at " + where +
                      ": the stress update depends on the orientation of the axes");
    return passed(figure + " under " + std::to_string(turns.size()) + " rotations of the multiaxial path");
}

Outcome check_dissipation(Runner& run, const Paths& p) {
    double worst = 0;
    std::string where, all;
    // Both paths end at the strain they began with. Elastic energy has come back by then, so what
    // remains of the work was dissipated or, if negative, created.
    for (const Loading* l : {&p.cycle, &p.square}) {
        const std::string name = l == &p.cycle ? "cycle" : "square";
        RunResult r = run.run(*l, name);
        if (r.exit_code) return not_judged(name);
        double work = 0, flow = 0;
        // Stress and strain before the first step are taken as zero, so the first row contributes
        // half its stress times its whole strain.
        Six prev_stress{}, prev_strain{};
        for (std::size_t k = 0; k < r.rows(); ++k) {
            Six s = stress_of(r, k), e = strain_of(r, k);
            for (std::size_t c = 0; c < 6; ++c) {
                // The trapezoidal rule: the mean of the stresses before and after the step, times
                // the strain increment. From 0 to 10 in xx over a strain of 0.001 this is 0.5 * 10
                // * 0.001 = 0.005. It is exact for a linear elastic law, whose closed cycle then
                // sums to zero up to rounding.
                double w = weight[c] * 0.5 * (prev_stress[c] + s[c]) * (e[c] - prev_strain[c]);
                work += w;
                flow += std::fabs(w);
            }
            prev_stress = s;
            prev_strain = e;
        }
        // Measured against the flow, because the work itself is close to zero for an elastic law.
        // With 10 flowing in and 12 out, work is -2, flow 22 and the ratio -0.091. A law without
        // stress has no flow and counts as 0.
        double relative = flow > 0 ? work / flow : 0;
        all += (all.empty() ? "" : ", ") + name + " " + g(work);
        if (relative < worst || where.empty()) {
            worst = std::min(worst, relative);
            if (relative < -dissipation_tolerance)
                where = "the " + name + " path: work " + n6(work) + ", " + g(-relative) +
                        " of the work flowing in and out";
        }
    }
    if (worst < -dissipation_tolerance)
        return failed("energy created on a closed strain cycle, " + where +
                      " (tolerance " + g(dissipation_tolerance) + ")");
    return passed("work on the closed cycles " + all);
}

// The stiffness the law shows along each path, as the ratio of stress to strain increments
// contracted with the strain increment, against the speed it returns: the explicit time
// step rests on that speed.
Outcome check_sound_speed(Runner& run, const Paths& p) {
    // Far above a real ratio, so the first step with a measured stiffness replaces it. If there is
    // none, where stays empty and the check passes with a text that says so.
    double worst = 1e300;
    std::string where;
    for (const Loading* l : {&p.uniaxial, &p.shear, &p.multiaxial}) {
        const std::string name = l == &p.uniaxial ? "uniaxial" : l == &p.shear ? "shear" : "multiaxial";
        RunResult r = run.run(*l, name);
        if (r.exit_code) return not_judged(name);
        const int speed = r.column_index("sound_speed");
        Six prev_stress{}, prev_strain{};
        for (std::size_t k = 0; k < r.rows(); ++k) {
            Six s = stress_of(r, k), e = strain_of(r, k);
            double num = 0, den = 0;
            for (std::size_t c = 0; c < 6; ++c) {
                // The weights appear in both sums, so a step in a single component gives plain
                // stress over strain: 270 over 0.001 in xx makes num / den 270000. In pure xy
                // shear the factor 2 cancels, and the ratio is per tensor shear strain.
                num += weight[c] * (s[c] - prev_stress[c]) * (e[c] - prev_strain[c]);
                den += weight[c] * (e[c] - prev_strain[c]) * (e[c] - prev_strain[c]);
            }
            prev_stress = s;
            prev_strain = e;
            // A step without strain, or one in which the stress falls as the strain grows, has no
            // positive stiffness and so no real wave speed. It asks nothing of the returned speed.
            if (den <= 0 || num <= 0) continue;
            // With a stiffness of 270000 and a density of 3, needed is sqrt(90000) = 300. A
            // returned 297 gives the ratio 0.99 and fails; 300 or more passes.
            const double needed = std::sqrt(num / den / run.base.density);
            const double ratio = r.row(k)[speed] / needed;
            if (ratio < worst) {
                worst = ratio;
                where = "the " + name + " path, step " + std::to_string(step_of(r, k)) + ": sound speed " +
                        n6(r.row(k)[speed]) + " against " + n6(needed);
            }
        }
    }
    if (where.empty()) return passed("no stiffness measured along the paths");
    if (worst < 1 - sound_speed_tolerance)
        return failed("returned sound speed " + g(worst) + " of the wave speed of the law's stiffness at " + where +
                      ": the solver's time step would be unstable");
    return passed("smallest ratio of the returned sound speed to the measured wave speed " + g(worst) + " at " +
                  where);
}

Outcome check_zero_increment(Runner& run, const Paths& p, double timestep) {
    Loading l = p.multiaxial;
    // The row index of the first held step, given one row per step. Row loaded - 1 is the end of
    // the loading and the reference for all three held steps, so a slow drift adds up instead of
    // being compared from step to step.
    const std::size_t loaded = l.steps.size();
    // The held steps keep the ordinary time step, so a stress that relaxes with time counts as a
    // change here.
    Loading rest = make_path({{Six{}, 3}}, timestep, "");
    for (Step s : rest.steps) {
        s.time += l.steps.back().time;
        l.steps.push_back(s);
    }
    RunResult r = run.run(l, "multiaxial-held");
    if (r.exit_code) return not_judged("multiaxial-held");
    const double scale = std::max(largest_stress(r), 1e-300);
    const std::size_t first = static_cast<std::size_t>(r.column_index("sig_xx")),
                      state = static_cast<std::size_t>(r.column_index("time")) + 1;
    double worst = 0;
    std::string where;
    for (std::size_t k = loaded; k < r.rows(); ++k)
        for (std::size_t c = 0; c < r.columns.size(); ++c) {
            // Compares the six stresses and the state columns behind time; strains, sound speed
            // and the other columns before the state are passed over.
            if (!(c >= first && c < first + 6) && c < state) continue;
            // A stress is weighed against the largest of the run, a state value against its own
            // size but at least 1, so that one near zero is not divided by a tiny number. A state
            // value of 50 may thus move by 5e-11.
            double e = std::fabs(r.row(k)[c] - r.row(loaded - 1)[c]) / (c < state ? scale : std::max(1.0, std::fabs(r.row(loaded - 1)[c])));
            if (e > worst) {
                worst = e;
                where = "step " + std::to_string(step_of(r, k)) + ", " + r.columns[c] + " " +
                        n6(r.row(k)[c]) + " after " + n6(r.row(loaded - 1)[c]);
            }
        }
    if (worst > zero_increment_tolerance)
        return failed("a step without strain increment changed " + where + " (relative " + g(worst) + ", tolerance " +
                      g(zero_increment_tolerance) + ")");
    return passed("3 steps without strain increment after the multiaxial path, largest change " + g(worst));
}

Outcome check_step_size(Runner& run, const Paths& p) {
    Six last[3];
    double scale = 1e-300;
    for (int k = 0; k < 3; ++k) {
        const int refine = 1 << k;
        const std::string name = "multiaxial-steps-x" + std::to_string(refine);
        RunResult r = run.run(refined(p.multiaxial, refine), name);
        if (r.exit_code) return not_judged(name);
        last[k] = stress_of(r, r.rows() - 1);
        // The largest stress of all three runs, so that both differences below are weighed on the
        // same scale.
        scale = std::max(scale, largest_stress(r));
    }
    double e1 = 0, e2 = 0;
    for (std::size_t c = 0; c < 6; ++c) {
        e1 = std::max(e1, std::fabs(last[0][c] - last[1][c]));
        e2 = std::max(e2, std::fabs(last[1][c] - last[2][c]));
    }
    const std::string figures = "final stress differences " + g(e1 / scale) + " (N, 2N) and " + g(e2 / scale) +
                                " (2N, 4N) of the largest stress";
    // At this size the differences are little more than rounding and their ratio says nothing
    // about convergence, so the check passes before an order is formed.
    if (e1 <= step_agreement * scale && e2 <= step_agreement * scale)
        return passed(figures + ": independent of the step");
    // If the error goes with the step size to the power q, halving the step divides the difference
    // by 2^q: e1 = 4e-3 and e2 = 1e-3 give log2(4) = 2. Equal differences give 0 and growing ones
    // a negative order. With e2 at zero there is no ratio, and 99 stands for an order far above
    // the limit.
    const double order = e2 > 0 ? std::log2(e1 / e2) : 99;
    if (order < least_order)
        return failed(figures + ": order " + g(order) + " (at least " + g(least_order) +
                      " expected): the results do not converge as the steps get smaller");
    return passed(figures + ": order " + g(order));
}

// A write past the state the law declares but inside the block the host hands it: the
// guard zones lie past the whole block, so the cycle is run again watching all of it.
Outcome check_declared_state(Runner& run, const Paths& p) {
    // A Runner of its own, because the state counts are widened here while the declared ones in
    // run.base are still needed. The file count goes in with it and comes back after the run.
    Runner wide{run.session, run.base, run.dir, run.count, {}, {}};
    bool any = false;
    // Records stay as they are. The other columns are widened to 129 values, so that those past
    // the declared ones appear in the rows and can be looked at.
    for (StateColumn& c : wide.base.state)
        if (!c.record) c.count = 129, any = true;
    // The text ends up behind the run count in the overrun line, as "7 runs; no state declared
    // ...".
    if (!any) return passed("no state declared (--state N:K) to watch");
    RunResult r = wide.run(p.cycle, "cycle-whole-state");
    run.count = wide.count;
    // The wide run went through Runner::bound as well. Its finding is kept if no earlier run had
    // one, so this check has to come before check_law judges finite.
    if (run.beyond.empty()) run.beyond = wide.beyond;
    if (r.exit_code) return passed("");  // the guards' verdict stands
    for (std::size_t k = 0; k < r.rows(); ++k)
        for (const StateColumn& declared : run.base.state) {
            if (declared.record) continue;
            StateColumn whole = declared;
            whole.count = 129;
            // The indices below declared.count are the law's own. With 3 declared, v goes from 3
            // to 128, and a non-zero value there is taken as the law's writing.
            for (int v = declared.count; v < whole.count; ++v) {
                const int column = r.column_index(whole.name(v));
                if (column < 0 || r.row(k)[column] == 0) continue;
                return failed("the cycle run: argument " + std::to_string(declared.argument) + ", index " +
                              std::to_string(v) + " (past the " + std::to_string(declared.count) +
                              " state values declared) written at step " + std::to_string(step_of(r, k)) + ": " +
                              n6(r.row(k)[column]));
            }
        }
    return passed("");
}

// The input lines with field k (of `width` columns, counted over the lines) times
// scales[k]; a blank field stays blank, a field past the scales stays as it is.
std::string scaled_si(const std::string& text, const std::vector<double>& scales, int width, std::string& error) {
    std::string out;
    // field counts on from line to line: at a width of 10, a first line of 20 characters holds
    // fields 0 and 1, and the second line starts with field 2. An empty line holds none. width
    // must be above 0, since the inner loop advances by it.
    std::size_t field = 0, start = 0;
    const std::size_t w = static_cast<std::size_t>(width);
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A CR is set aside and put back at the end. Otherwise it would belong to the last field
        // or, behind a line of full fields, count as a field of its own and shift the numbering of
        // the lines below.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        for (std::size_t at = 0; at < line.size(); at += w, ++field) {
            if (field >= scales.size()) continue;
            std::string f = line.substr(at, w);
            // With a scale of 1 the text is not rewritten, so its digits stay as they were typed.
            if (f.find_first_not_of(' ') == std::string::npos || scales[field] == 1) continue;
            char* stop = nullptr;
            const double v = std::strtod(f.c_str(), &stop);
            // Blanks behind the number are allowed, other characters are not. The error makes
            // check_units fail, so that a field left in the old units is not blamed on the law.
            if (stop == f.c_str() || std::string(stop).find_first_not_of(' ') != std::string::npos) {
                error = "--unit-scales: field " + std::to_string(field + 1) + " of the input lines, \"" + f +
                        "\", is no number";
                return "";
            }
            std::string t;
            // Takes the most digits that fit the field. At a width of 10, 0.1 times 3 is
            // 0.30000000000000004 with 17 digits, 19 characters; with 16 it is 0.3, filled up with
            // blanks on the left.
            for (int digits = 17; digits > 0; --digits) {
                char text_[64];
                std::snprintf(text_, sizeof text_, "%*.*g", width, digits, v * scales[field]);
                t = text_;
                if (t.size() <= w) break;
            }
            // The last field of a line may be shorter than the width, hence the min; it is then
            // replaced by a full field.
            line.replace(at, std::min(w, line.size() - at), t);
        }
        out += line + (cr ? "\r" : "") + (end < text.size() ? "\n" : "");
        start = end + 1;
    }
    return out;
}

Outcome check_units(Runner& run, const Paths& p, const MatOptions& o) {
    if (o.unit_scales.empty())
        return {Verdict::skip, "not judged: --unit-scales gives no scaling of the input lines"};
    std::string error;
    RunResult base = run.run(p.multiaxial, "multiaxial");
    if (base.exit_code) return not_judged("multiaxial");
    Runner other{run.session, run.base, run.dir, run.count, {}, {}};
    other.base.si_text = scaled_si(run.base.si_text, o.unit_scales, o.field_width, error);
    if (!error.empty()) return failed(error);
    other.base.density *= o.density_unit;
    Loading l = p.multiaxial;
    // Strain has no unit, so the increments stay as they are and only the times are converted.
    for (Step& s : l.steps) s.time *= o.time_unit, s.timestep *= o.time_unit;
    RunResult scaled = other.run(l, "multiaxial-other-units");
    run.count = other.count;
    if (run.beyond.empty()) run.beyond = other.beyond;
    // check_law looks for stopped runs in run alone, so those of the second Runner are handed
    // over.
    for (auto& st : other.stopped) run.stopped.push_back(st);
    if (scaled.exit_code) return not_judged("multiaxial-other-units");
    const double scale = std::max(largest_stress(base), 1e-300);
    // A speed goes as the root of stress over density. From Pa and kg/m3 to MPa and t/mm3 the
    // factors are 1e-6 and 1e-12, so the speed factor is sqrt(1e6) = 1000, as from m/s to mm/s.
    const double speed_unit = std::sqrt(o.stress_unit / o.density_unit);
    const int speed = base.column_index("sound_speed");
    double worst = 0;
    std::string where;
    for (std::size_t k = 0; k < base.rows() && k < scaled.rows(); ++k) {
        Six a = stress_of(base, k), b = stress_of(scaled, k);
        // Index 6 is the sound speed, after the six stresses. The values of the second run are
        // divided back into the units of the first; a stress is then weighed against the largest
        // stress, the speed against itself.
        for (int c = 0; c < 7; ++c) {
            const double here = c < 6 ? a[static_cast<std::size_t>(c)] : base.row(k)[speed];
            const double there = c < 6 ? b[static_cast<std::size_t>(c)] / o.stress_unit : scaled.row(k)[speed] / speed_unit;
            const double e = std::fabs(here - there) / (c < 6 ? scale : std::max(std::fabs(here), 1e-300));
            if (e > worst) {
                worst = e;
                where = "step " + std::to_string(step_of(base, k)) + ", " +
                        (c < 6 ? std::string("sig_") + component_names[c] : std::string("sound_speed")) + " " +
                        n6(here) + " here, " + n6(there) + " from the other units";
            }
        }
    }
    const std::string figure = "largest difference " + g(worst);
    if (worst > units_tolerance)
        return failed(figure + " (tolerance " + g(units_tolerance) + ") at " + where +
                      ": the law depends on the unit system (a constant with a unit written into it?)");
    return passed(figure + " along the multiaxial path in the other units");
}

std::string check_names() {
    std::string names;
    for (const CheckKind& k : check_kinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

// An empty choice selects every name.
bool selected(const std::vector<std::string>& chosen, const std::string& name) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
}


// 17 significant digits bring a double back unchanged, so a child that reads the number from its
// command line computes with the same bits as this process.
std::string exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Every check in a process of its own, so that a law that crashes or stops the run ends
// only the check it crashed in. Each reports overrun and finite of its own runs too.
// `test_file`: the law's test file, as an absolute path, or "".
std::vector<std::pair<std::string, Outcome>> run_children(const MatOptions& o, const RunSetup& base,
                                                          const std::string& subject, const fs::path& dir,
                                                          const std::string& test_file,
                                                          const std::map<std::string, std::string>& off,
                                                          FileOutcome& f) {
    // The arguments that describe the law, the same for all children. The paths among them have to
    // be absolute, because check_law has changed the working folder by now.
    std::vector<std::string> law;
    if (!test_file.empty()) {
        law = {test_file};
    } else {
        const std::string si = (dir / "check.si").string();
        // Binary mode keeps the line ends as they are. The unnamed stream is closed at the end of
        // this statement, so the file is complete before the first child opens it.
        std::ofstream(si, std::ios::binary) << base.si_text;
        law = {"--law", std::to_string(o.law)};
        if (!o.slot.empty()) law.insert(law.end(), {"--slot", o.slot});
        law.insert(law.end(), {"--family", o.family, "--si-file", si, "--density", exact(o.density)});
        for (const std::string& st : o.state) law.insert(law.end(), {"--state", st});
    }
    law.insert(law.end(), {"--threads", std::to_string(o.threads), "--steps", std::to_string(o.steps), "--increment",
                           exact(o.check_increment), "--timestep", exact(o.timestep)});
    if (o.fpe) law.push_back("--fpe");
    if (!o.unit_scales.empty()) {
        std::string scales;
        for (std::size_t k = 0; k < o.unit_scales.size(); ++k) scales += (k ? "," : "") + exact(o.unit_scales[k]);
        law.insert(law.end(), {"--unit-scales", scales, "--field-width", std::to_string(o.field_width),
                               "--stress-unit", exact(o.stress_unit), "--density-unit", exact(o.density_unit),
                               "--time-unit", exact(o.time_unit)});
    }
    std::vector<std::string> own;
    for (const CheckKind& k : check_kinds) {
        const std::string name = k.name;
        if (name != "overrun" && name != "finite" && selected(o.checks, name) && !off.count(name))
            own.push_back(name);
    }
    if (own.empty()) own.push_back("");  // overrun and finite alone
    std::vector<std::pair<std::string, Outcome>> outcomes;
    // overrun and finite come back from each child that reports them and are merged here into one
    // outcome each.
    std::map<std::string, Outcome> shared;
    int runs = 0;
    for (const std::string& check : own) {
        // A folder for each child, since the run numbers start again at 1 in each process and
        // would otherwise name the same files.
        const fs::path sub = dir / (check.empty() ? "paths" : check);
        fs::create_directories(sub);
        const fs::path log = sub / "check.log";
        std::vector<std::string> command{o.program, "--library", o.library, "mat", "check"};
        command.insert(command.end(), law.begin(), law.end());
        // --child makes check_law do the work in that process; without it the child would start
        // children in turn.
        command.insert(command.end(), {"--checks", (check.empty() ? "" : check + ",") + "overrun,finite",
                                       "--run-dir", sub.string(), "--child"});
        const int code = platform::run_program(command, log.string());
        // The empty name stands for overrun and finite alone, so there is no line of a check of
        // its own to wait for.
        bool reported = check.empty();
        int child_runs = 0;  // "N runs" of its overrun or finite line
        const std::string reason = failure_reason_of_log(log.string());
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            for (const char* verdict : {"PASS ", "FAIL ", "SKIP "}) {
                // Reads back the lines that report prints in the child, so the two must keep the
                // same format. In "PASS solid law 1: determinism: two runs" with the subject
                // "solid law 1", the name is determinism and the rest the detail, further colons
                // included. Other output in the log does not match and is passed over.
                const std::string head = verdict + subject + ": ";
                if (line.rfind(head, 0) != 0) continue;
                const std::size_t colon = line.find(": ", head.size());
                if (colon == std::string::npos) continue;
                const std::string name = line.substr(head.size(), colon - head.size());
                Outcome out{verdict[0] == 'P' ? Verdict::pass : verdict[0] == 'F' ? Verdict::fail : Verdict::skip,
                            line.substr(colon + 2)};
                if (name == "run") {
                    // The first child that reports a stopped run gives the exit code and the
                    // message; later ones do not replace them.
                    if (f.exit_code == exit_passed) f.exit_code = code, f.message = out.detail;
                } else if (name == "overrun" || name == "finite") {
                    auto at = shared.find(name);
                    // A failure replaces a pass or a skip, and the first failure stays.
                    if (at == shared.end() || (at->second.verdict != Verdict::fail && out.verdict == Verdict::fail))
                        shared[name] = out;
                    // atoi reads the number in front of "7 runs". Both lines count the same runs,
                    // so the larger is taken and not the sum.
                    if (out.verdict == Verdict::pass) child_runs = std::max(child_runs, std::atoi(out.detail.c_str()));
                } else if (name == check) {
                    outcomes.push_back({name, out});
                    reported = true;
                }
            }
        }
        runs += child_runs;
        if (!reported || (code != exit_passed && code != exit_check_failed && f.exit_code == exit_passed && reason.empty())) {
            const std::string why = (reason.empty() ? "the check's process ended" : reason) + " (exit " +
                                    std::to_string(code) + "; see " + log.string() + ")";
            // A check whose line did not come counts as failed: its process ended before it could
            // report.
            if (!reported) outcomes.push_back({check, failed(why)});
        }
    }
    // A pass gets the runs of all children added up and keeps what stood behind "; ": with 31 runs
    // in all, "7 runs; no state declared" becomes "31 runs; no state declared".
    for (const char* name : {"overrun", "finite"}) {
        auto at = shared.find(name);
        if (at == shared.end())
            outcomes.push_back({name, {Verdict::skip, "not judged: no check's process reported it"}});
        else if (at->second.verdict == Verdict::fail)
            outcomes.push_back({name, at->second});
        else
            outcomes.push_back({name, passed(std::to_string(runs) + " runs" +
                                             (at->second.detail.find("; ") == std::string::npos
                                                  ? ""
                                                  : at->second.detail.substr(at->second.detail.find("; "))))});
    }
    return outcomes;
}

// The checks a test file switched off, chosen or not, in place of any outcome of theirs.
std::vector<std::pair<std::string, Outcome>> switched_off(std::vector<std::pair<std::string, Outcome>> outcomes,
                                                          const std::map<std::string, std::string>& off,
                                                          const std::vector<std::string>& chosen) {
    for (const auto& [name, reason] : off) {
        // overrun and finite are reported whether chosen or not, so switching them off shows even
        // when --checks does not name them.
        if (!selected(chosen, name) && name != "overrun" && name != "finite") continue;
        std::erase_if(outcomes, [&](const auto& o) { return o.first == name; });
        outcomes.push_back({name, {Verdict::skip, "off: " + reason}});
    }
    return outcomes;
}

// The table, one line per check in the order of check_kinds, JUnit, the exit code.
int report(const std::vector<std::pair<std::string, Outcome>>& outcomes, FileOutcome& f, const std::string& subject,
           const std::string& junit) {
    int failures = 0, skipped = 0;
    for (const CheckKind& k : check_kinds)
        for (const auto& [name, outcome] : outcomes) {
            if (name != k.name) continue;
            const char* verdict = outcome.verdict == Verdict::pass ? "PASS" : outcome.verdict == Verdict::fail ? "FAIL" : "SKIP";
            std::printf("%s %s: %s: %s\n", verdict, subject.c_str(), name.c_str(), outcome.detail.c_str());
            failures += outcome.verdict == Verdict::fail ? 1 : 0;
            skipped += outcome.verdict == Verdict::skip ? 1 : 0;
            f.checks.push_back({name, outcome.verdict == Verdict::pass, outcome.detail, outcome.verdict == Verdict::skip});
        }
    // In a child, this is the line that run_children reads back under the name run.
    if (f.exit_code) std::printf("FAIL %s: run: %s\n", subject.c_str(), f.message.c_str());
    std::printf("%zu checks, %d failed, %d not judged\n", outcomes.size(), failures, skipped);
    if (!junit.empty()) {
        std::ofstream out(junit);
        if (!out) {
            std::fprintf(stderr, "zelhost: cannot write %s\n", junit.c_str());
            return exit_usage;
        }
        out << junit_xml({f}, "zelhost mat check");
    }
    // A stopped run outranks failed checks, and its own code is returned. Skipped checks by
    // themselves leave the result at exit_passed.
    if (f.exit_code) return f.exit_code;
    return failures ? exit_check_failed : exit_passed;
}

}  // namespace

static int check_law(const Session& s, const MatOptions& o);

int run_mat_check(const Session& s, const MatOptions& o) {
    // A misspelt name is refused before anything runs. It would otherwise select nothing, and the
    // run would report overrun and finite as if no more had been asked for.
    for (const std::string& c : o.checks) {
        bool known = false;
        for (const CheckKind& k : check_kinds) known = known || c == k.name;
        if (!known) {
            std::fprintf(stderr, "zelhost: unknown check %s (the checks: %s)\n", c.c_str(), check_names().c_str());
            return exit_usage;
        }
    }
    // The engine's thread indices that the library's per-thread records serve.
    constexpr int max_threads = 1025;
    if (o.threads < 0 || o.threads > max_threads) {
        std::fprintf(stderr, "zelhost: --threads %d: the host runs 1 to %d threads (its thread indices)\n", o.threads,
                     max_threads);
        return exit_usage;
    }
    MatOptions own = o;
    // 0 leaves the number to the machine. hardware_concurrency may return 0 when it cannot tell,
    // which the clamp raises to 2, the fewest threads that can overlap. An explicit 1 is kept.
    if (own.threads == 0) own.threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, max_threads);
    return check_law(s, own);
}

static int check_law(const Session& s, const MatOptions& o) {
    std::map<std::string, std::string> off;  // checks a test file switched off, with the reason
    RunSetup base;
    std::string subject, file;
    if (!o.check_file.empty()) {
        TestFile test;
        std::string error;
        if (!load_test(o.check_file, test, error)) {
            std::fprintf(stderr, "zelhost: %s\n", error.c_str());
            return exit_usage;
        }
        if (test.run.kind != Kind::law || test.run.coupled) {
            std::fprintf(stderr, "zelhost: %s: mat check takes a law's test file\n", o.check_file.c_str());
            return exit_usage;
        }
        base = test.run;
        // check_dissipation and check_sound_speed take zero stress and strain as the state before
        // the first step, which a starting state from the file would contradict.
        base.has_start = false;
        for (const auto& [name, reason] : test.checks_off) {
            bool known = false;
            for (const CheckKind& k : check_kinds) known = known || name == k.name;
            if (!known) {
                std::fprintf(stderr, "zelhost: %s: mat_check.off.%s: no such check (the checks: %s)\n",
                             o.check_file.c_str(), name.c_str(), check_names().c_str());
                return exit_usage;
            }
            off[name] = reason;
        }
        file = o.check_file;
        subject = test.name;
    } else {
        std::string error;
        base.si_text = si_from_options(o, error);
        if (!error.empty()) {
            std::fprintf(stderr, "zelhost: %s\n", error.c_str());
            return exit_usage;
        }
        base.family = find_family(o.family, Kind::law);
        base.law = o.law;
        base.slot = o.slot;
        base.density = o.density;
        for (const std::string& text : o.state) {
            StateColumn c;
            if (!parse_state(text, c)) {
                std::fprintf(stderr, "zelhost: --state wants %s, not %s\n", state_forms, text.c_str());
                return exit_usage;
            }
            base.state.push_back(c);
        }
        subject = o.family + " law " + std::to_string(o.law);
        file = subject;
    }
    base.fpe = base.fpe || o.fpe;
    base.title.clear();
    base.watch_declared_state = false;  // the overrun check watches the whole block itself

    const int n = o.steps;
    const double a = o.check_increment, dt = o.timestep;
    Paths p;
    p.uniaxial = make_path({{along(0, a), n}}, dt, "uniaxial strain");
    p.shear = make_path({{along(3, a), n}}, dt, "shear strain");
    // Each segment keeps the strain reached by those before it, so the last one acts on a material
    // already stretched and sheared. The path has 3n steps.
    p.multiaxial = make_path({{along(0, a), n}, {along(3, a), n}, {along(1, -a), n}}, dt, "xx, then xy, then yy");
    // The middle segment needs 2n steps to cross to the other side: with n = 10 and a = 1e-3 the
    // xx strain goes from 0 to 0.01, to -0.01 and back to 0.
    p.cycle = make_path({{along(0, a), n}, {along(0, -a), 2 * n}, {along(0, a), n}}, dt, "uniaxial strain cycle");
    p.square = make_path({{along(0, a), n}, {along(1, a), n}, {along(0, -a), n}, {along(1, -a), n}}, dt,
                         "closed xx, yy square");

    // The paths are made absolute before current_path moves the process into the run folder; after
    // that, relative ones would point somewhere else.
    const std::string junit = o.junit.empty() ? "" : fs::absolute(o.junit).string();
    fs::path dir = fs::absolute(o.check_run_dir);
    fs::create_directories(dir);
    const std::string test_file = o.check_file.empty() ? "" : fs::absolute(o.check_file).string();
    fs::current_path(dir);
    FileOutcome f;
    f.file = file;
    f.name = subject;
    std::vector<std::pair<std::string, Outcome>> outcomes;
    // Without the path of the program no child can be started. The checks then run one after the
    // other in this process, as they do inside a child.
    if (!o.check_child && !o.program.empty()) {
        outcomes = run_children(o, base, subject, dir, test_file, off, f);
        return report(switched_off(outcomes, off, o.checks), f, subject, junit);
    }
    Runner run{s, base, dir, 0, {}, {}};
    auto judge = [&](const char* name, auto&& check) {
        if (selected(o.checks, name) && !off.count(name)) outcomes.push_back({name, check()});
    };
    judge("interleaving", [&] { return check_interleaving(run, p); });
    judge("threads", [&] { return check_threads(run, p, o.threads); });
    judge("determinism", [&] { return check_determinism(run, p); });
    judge("objectivity", [&] { return check_objectivity(run, p); });
    judge("dissipation", [&] { return check_dissipation(run, p); });
    judge("sound-speed", [&] { return check_sound_speed(run, p); });
    judge("zero-increment", [&] { return check_zero_increment(run, p, dt); });
    judge("step-size", [&] { return check_step_size(run, p); });
    judge("units", [&] { return check_units(run, p, o); });
    if (outcomes.empty()) {  // overrun and finite alone: one run of each path
        for (const Loading* l : {&p.uniaxial, &p.shear, &p.multiaxial, &p.cycle}) run.run(*l, "path");
    }
    // The stopped runs' reasons, each with its first run.
    auto stopped = [&](int code) -> Outcome {
        for (const auto& [name, r] : run.stopped)
            if (r.exit_code == code)
                return failed("the " + name + " run: " + r.message + " (replay file " + r.replay_file + ")");
        return passed(std::to_string(run.count) + " runs");
    };
    // The core's checks of every run, on whichever checks are chosen.
    auto always = [&](const char* name, auto&& check) { outcomes.push_back({name, check()}); };
    always("overrun", [&] {
        // Goes first, because it may make one more run, which belongs in the count that stopped
        // reports, and may set run.beyond for finite below. A guard zone that was hit outranks a
        // write inside the block.
        Outcome state = check_declared_state(run, p);
        Outcome guards = stopped(exit_outside_blocks);
        if (guards.verdict == Verdict::fail) return guards;
        return state.verdict == Verdict::fail ? state
                                              : passed(guards.detail + (state.detail.empty() ? "" : "; " + state.detail));
    });
    always("finite", [&] {
        Outcome finite = stopped(exit_non_finite);
        // A run that stopped on a non-finite value is reported before a finite value past its
        // bound.
        if (finite.verdict == Verdict::fail || run.beyond.empty()) return finite;
        return failed(run.beyond);
    });
    // Stops for other reasons belong to none of the checks. The first becomes the outcome of the
    // whole run, with its own exit code, and later ones do not replace it.
    for (const auto& [name, r] : run.stopped)
        if (r.exit_code != exit_outside_blocks && r.exit_code != exit_non_finite && f.exit_code == exit_passed) {
            f.exit_code = r.exit_code;
            f.message = "the " + name + " run: " + r.message;
        }

    // A child reports what it found as it is; the parent puts in the switched-off checks once,
    // after merging.
    return report(o.check_child ? outcomes : switched_off(outcomes, off, o.checks), f, subject, junit);
}

}  // namespace zelhost
