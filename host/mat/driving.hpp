// Driving a routine family along a loading. A scheme is what a kind of test file runs (a
// law on its material point, a failure model on its inputs, a starter reader); the run
// loop is the same for all: the starter call, then one step of the loading after the
// other, every routine call checked, the state at the start of each step kept for the
// replay file, and one row of named values per accepted step.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mat/argument_map.hpp"
#include "mat/diagnostics.hpp"
#include "mat/failure_point.hpp"
#include "mat/law_point.hpp"
#include "mat/loading.hpp"
#include "core/capture.hpp"
#include "core/session.hpp"

namespace zelhost::mat {

struct NewtonSettings {
    double tolerance = 1e-10;   // on the stress residual, relative to max(1, |stress|)
    int iterations = 25;
    double min_substep = 1.0 / 1024;  // smallest fraction of a step
};

// The start of a replay file: its step, time and strain, and the blocks it gives.
struct ReplayStart {
    int step = 0;
    double time = 0;
    Six strain{};
    GivenState point;
    std::vector<GivenState> layers;                        // a shell's layers 2.. of a coupled failure model
    std::map<std::string, std::vector<double>> failure;   // the failure model's blocks, "N" or "N:LAYER"
    std::vector<double> inputs;                           // a failure model alone: its inputs at the start
};

// Node positions of an eight-node brick: node 1..4 one face, node k + 4 across from k.
using Nodes = std::array<std::array<double, 3>, 8>;

// kind = "element": one user solid element and the motion imposed on its nodes.
struct ElementSetup {
    int type = 29;
    double density = 1000.0;
    double wave_speed = 0;  // the law's, for the time step's bound; 0: not given
    Nodes nodes{};
    std::array<double, 3> translation{};
    std::array<std::array<double, 3>, 3> gradient{};  // v = translation + gradient x
    Nodes node_velocities{};                          // added per node (an hourglass mode ...)
};

struct RunSetup {
    Kind kind = Kind::law;           // what the test file runs: a law, or a failure model alone
    const Family* family = nullptr;  // of that kind (families.hpp)
    int law = 29;
    std::string slot;                // the slot the law was asked to run in by name, or ""
    std::string si_text;
    double density = 7.8e-9;
    std::vector<StateColumn> state;
    // Values before the first step (not in a replay, which gives its own): a stress or
    // strain component (sig_xx, eps_xy ...) or a state column, by its CSV name.
    std::vector<std::pair<std::string, double>> initial;
    Loading loading;
    NewtonSettings newton;
    bool fpe = false;
    bool watch_declared_state = true;  // a write just past a state column's K values fails the call
    std::string title;
    std::string loading_origin;  // where the loading was given, for messages: "FILE:LINE: loading"
    bool has_start = false;      // a replay: start from `start`
    ReplayStart start;
    bool coupled = false;        // a failure model after every accepted law step
    FailureSetup failure;        // that model, or the model a failure test runs alone
    int spring_type = 29;        // kind = "spring": the user spring type
    ElementSetup element;        // kind = "element"
    MappedSetup mapped;          // kind = "sensor", "window", "interface": the argument map
};

// The outcome of a run: named columns and a row of values per accepted step.
struct RunResult {
    int exit_code = 0;
    std::string message;  // why it failed
    std::vector<std::string> columns;
    std::vector<double> values;  // row after row
    // The row of the state before the first step (empty for an element); the CSV's row 0,
    // put first by with_initial_row().
    std::vector<double> initial;
    bool initial_row = false;  // row 0 is that row
    std::string listing;  // the reader's SO listing
    std::string replay_file;  // written when the run failed
    std::size_t rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
    const double* row(std::size_t r) const { return values.data() + r * columns.size(); }
    int column_index(const std::string& name) const;  // -1 if there is none
    double last(const std::string& name) const;        // of the last row; 0 without rows
};

// `result` with its initial row as its first row (once).
void with_initial_row(RunResult& result);

struct Failure {
    int exit_code = 0;
    std::string message;
};

// The state of a run at the start of a step, exactly: what a replay starts from.
struct State {
    int step = 0;  // the number of the step that follows
    double time = 0;
    Six strain{};
    MaterialPoint::Snapshot point;
    std::vector<MaterialPoint::Snapshot> layers;  // a shell's layers 2..
    ElementGroup::Snapshot failure;
    std::vector<double> inputs;                   // a failure model alone: its inputs
};

// What a scheme's routine calls go through: the crash report's context, floating-point
// traps, the run's one capture of standard output into the trace, host_stop, and the
// checks of what the call left: values that are not finite, writes outside the blocks.
class RunContext {
public:
    RunContext(const Session& s, bool fpe, RunCapture& capture, std::ostream& trace, std::ostream& log)
        : session(s), log(log), fpe_(fpe), capture_(&capture), trace_(&trace) {}
    // For a point stepped on a thread of its own while others run: nothing process-wide is
    // written (the crash report's call, the capture); whoever started the threads captures
    // standard output around them all.
    RunContext(const Session& s, bool fpe, std::ostream& log) : session(s), log(log), fpe_(fpe) {}

    struct Call {
        const char* entry;      // "ENG_SIGEPS"
        const std::string* slot;
        const std::string* what;  // "law 31", for host_stop
        int step;
        double time;
        int iteration;
    };
    // Runs `update`; false with `failure` set if the call stopped the run or left what
    // the checks refuse. `blocks`: what the routine was handed, with its broken_guard().
    template <class Update, class Blocks>
    bool call(Update&& update, const Call& c, const std::vector<OutputValue>& outputs, const Blocks& blocks,
              Failure& failure) {
        begin(c);
        {
            FloatingPointTraps traps(fpe_);
            RoutineLocale locale;
            update();
        }
        return end(c, outputs, blocks.broken_guard(), failure);
    }

    const Session& session;
    std::ostream& log;

private:
    void begin(const Call& c);
    bool end(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken, Failure& failure);
    bool end_on_thread(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken,
                       Failure& failure);
    bool checked(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken, Failure& failure);
    bool fpe_;
    RunCapture* capture_ = nullptr;
    std::ostream* trace_ = nullptr;
};

class Scheme {
public:
    virtual ~Scheme() = default;
    // The starter calls; a failure if a reader failed. `trace` gets what they printed.
    virtual Failure read(const Session& s, std::ostream& trace, std::string& listing) = 0;
    // The names of a row's values.
    virtual const std::vector<std::string>& columns() const = 0;
    // Where a replay starts, after read(): the first step's number, its state.
    virtual int start() = 0;
    // One step of the loading from `at`, the state save() left just before; on failure
    // `at` is where a replay starts.
    virtual Failure step(RunContext& context, int number, const Step& step, const State& at) = 0;
    // The values of columns() after the last accepted step, appended.
    virtual void row(std::vector<double>& values) const = 0;
    virtual void save(State& into) const = 0;
    // A replay file: the run's settings, the state `at` and that one step as its loading.
    virtual std::string replay(const State& at, const Step& step) const = 0;
    // The crash report's context of the starter call.
    virtual std::string reader_entry() const = 0;
    virtual std::string reader_slot() const = 0;
};

// Why `name` cannot take an initial value in this law setup, or "": it names a stress the
// family holds, a strain component or one of the setup's state columns.
std::string initial_error(const RunSetup& setup, const std::string& name);
// Why the state columns' names clash (with each other or the run's own columns), or "".
std::string state_names_error(const RunSetup& setup);

// The scheme a setup runs; null with `error` set when the setup cannot run.
std::unique_ptr<Scheme> make_scheme(const RunSetup& setup, std::string& error);
// The columns of a setup's run, known before it runs (for the checks of a test file).
std::vector<std::string> run_columns(const RunSetup& setup);

// `replay_path`: where a failing run leaves its replay file. `partial` writes the steps done
// so far when a call ends the process (a crash, STOP, exit()).
RunResult drive(const Session& s, const RunSetup& setup, std::ostream& trace, std::ostream& log,
                const std::string& replay_path,
                const std::function<void(const RunResult&)>& partial = nullptr);

}  // namespace zelhost::mat
