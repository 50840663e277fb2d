/*
 * Takes one test setup from its checks to a table of results, and judges the routine calls its
 * steps make. make_scheme refuses a setup that cannot run or picks the scheme for its kind; drive
 * has that scheme make its starter call, then for each loading step saves the state, runs the step
 * and appends a row. The step calls go through RunContext, which turns a host_stop, an outside
 * write or a non-finite value into a failure or the end of the process. The first failure ends the
 * run. The crash report depends on the call context and the hooks drive sets, so they are in place
 * before a routine runs.
 */
#include "mat/driving.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "mat/diagnostics.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

#include "platform/platform.hpp"

namespace zelhost::mat {

// Six significant digits, for messages only: 1234567 becomes 1.23457e+06, so a value that must be
// read back exactly cannot go through here.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Joins all the reader's problems into one message, separated by semicolons. Without problems the
// result is a default Failure, whose code 0 lets drive go on.
Failure reader_failure(const ReaderResult& read) {
    std::vector<std::string> problems = read.problems();
    if (problems.empty()) return {};
    std::string message;
    for (const std::string& p : problems) message += (message.empty() ? "" : "; ") + p;
    return {exit_reader_failed, message};
}

// The first match wins, so a repeated name would hide the later column; state_names_error refuses
// such state columns for a law.
int RunResult::column_index(const std::string& name) const {
    auto at = std::find(columns.begin(), columns.end(), name);
    return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
}

// An unknown column also gives 0, so a caller that must tell it from a true zero asks column_index
// first.
double RunResult::last(const std::string& name) const {
    int k = column_index(name);
    return k < 0 || rows() == 0 ? 0.0 : row(rows() - 1)[k];
}

void with_initial_row(RunResult& result) {
    // An element has no initial values, and a second call finds them cleared: in both cases the
    // sizes differ and the rows stay as they are.
    if (result.initial.size() != result.columns.size()) return;
    result.values.insert(result.values.begin(), result.initial.begin(), result.initial.end());
    result.initial.clear();
    // The accepted steps have now moved down by one: what was row(0) is row(1).
    result.initial_row = true;
}

// The context keeps bare pointers into the caller's strings, so the entry and slot must outlive
// the routine call.
void RunContext::begin(const Call& c) {
    CallContext& context = current_call();
    context.entry = c.entry;
    context.slot = c.slot->c_str();
    context.step = c.step;
    context.time = c.time;
    context.iteration = c.iteration;
    context.captured = capture_ != nullptr;
}

// Handles a stop request before the checks, because a call that asked to stop is reported as such
// whatever it left in its blocks. True means the step may use the outputs.
bool RunContext::end(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken,
                     Failure& failure) {
    // A null entry marks that no routine is running, as in drive after the starter call; a later
    // crash is then not put down to this one.
    current_call().entry = nullptr;
    if (!capture_) return end_on_thread(c, outputs, broken, failure);
    std::string printed = capture_->take();
    *trace_ << printed;
    if (!Services::instance().stop_codes().empty()) {
        trace_->flush();  // the process ends in stop_if_asked, without unwinding
        write_pending_replay();
        capture_->finish();  // the run ends in stop_if_asked, which shows what the call printed
        // The first code recorded decides. Zero gets its own exit here so that the process still
        // ends with a failing code.
        if (Services::instance().stop_codes().front() == 0) {
            // A law that stops the run has not passed it, whatever the code.
            std::fputs(printed.c_str(), stdout);
            // Puts the routine's own output ahead of the message on standard error when both go to
            // the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "zelhost: %s %s at step %d called host_stop with code 0; the run ends here\n",
                         c.entry, c.what->c_str(), c.step);
            std::exit(exit_process_ended);
        }
        session.stop_if_asked(std::string(c.entry) + " " + *c.what + " at step " + std::to_string(c.step), printed);
    }
    return checked(c, outputs, broken, failure);
}

bool RunContext::end_on_thread(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken,
                               Failure& failure) {
    // Ending the process from here would cut the other threads short: the run fails instead.
    if (!Services::instance().stop_codes().empty()) {
        // The same code as for an ended process, but handed back through the scheme to drive,
        // which still writes the replay file.
        failure.exit_code = exit_process_ended;
        failure.message = std::string(c.entry) + " " + *c.what + " at step " + std::to_string(c.step) +
                          " called host_stop on a thread among others";
        return false;
    }
    return checked(c, outputs, broken, failure);
}

// Outside writes are judged first: a call that also returned NaN is reported for the write, which
// may be what spoiled the values. `failure` is left untouched when both checks pass.
bool RunContext::checked(const Call& c, const std::vector<OutputValue>& outputs, const std::string& broken,
                         Failure& failure) {
    auto where = [&] {
        return " at step " + std::to_string(c.step) + ", time " + number_text(c.time) + ", iteration " +
               std::to_string(c.iteration) + ": ";
    };
    if (!broken.empty()) {
        failure.exit_code = exit_outside_blocks;
        failure.message = std::string(c.entry) + " (slot " + *c.slot + ") wrote outside the blocks it was handed" +
                          where() + broken;
        return false;
    }
    std::string bad = first_non_finite(outputs);
    if (!bad.empty()) {
        failure.exit_code = exit_non_finite;
        failure.message = std::string(c.entry) + " (slot " + *c.slot + ") returned a non-finite value" + where() + bad;
        return false;
    }
    return true;
}

// An empty answer means the name is accepted. For a family without zz stress, sig_zz is refused
// while eps_zz is accepted, since strains are not limited to the components the family holds.
std::string initial_error(const RunSetup& setup, const std::string& name) {
    if (setup.kind != Kind::law) return "only a law's stress, strain and state take initial values";
    const bool stress = name.rfind("sig_", 0) == 0, strain = name.rfind("eps_", 0) == 0;
    if (stress || strain) {
        const int c = component_index(name.substr(4));
        const auto& held = setup.family->components;
        if (c >= 0 && (strain || std::find(held.begin(), held.end(), c) != held.end())) return "";
        if (c >= 0) return std::string("the ") + setup.family->name + " law holds no " + component_names[c] + " stress";
    }
    // A name such as sig_foo, with the prefix but no known component, also gets here, so a state
    // column may bear it.
    for (const StateColumn& c : setup.state)
        for (int k = 0; k < c.count; ++k)
            if (c.name(k) == name) return "";
    return "names no stress, strain or state column: " + name;
}

std::string state_names_error(const RunSetup& setup) {
    // Starting from the run's own columns makes a state column that repeats one of them count as
    // named twice.
    std::vector<std::string> names = csv_columns({});
    for (const StateColumn& c : setup.state)
        for (int k = 0; k < c.count; ++k) {
            const std::string n = c.name(k);
            if (std::find(names.begin(), names.end(), n) != names.end()) return "the state column " + n + " is named twice";
            names.push_back(n);
        }
    return "";
}

// `error` must be empty on entry: text already in it would be taken for a refusal. The number
// checks come first; the checks on loading, state and initial values apply only to a setup that
// reaches make_law_scheme.
std::unique_ptr<Scheme> make_scheme(const RunSetup& setup, std::string& error) {
    // Nothing runs in place of what was asked: a number the library routes elsewhere is refused.
    const bool alone = setup.kind == Kind::failure;
    if (!alone && setup.kind != Kind::mapped)
        error = number_refusal(setup.family->slot, setup.law,
                               std::string(setup.family->name).rfind("user", 0) == 0 ? "user law" : "law", setup.slot);
    // The failure model's number matters only if the model will run, alone or coupled to the law.
    if (error.empty() && (alone || setup.coupled) && setup.failure.family)
        error = number_refusal(setup.failure.family->slot, setup.failure.model, "failure model",
                               setup.failure.slot);
    if (!error.empty()) return nullptr;
    if (setup.kind == Kind::failure) return make_failure_scheme(setup);
    if (setup.kind == Kind::spring) return make_spring_scheme(setup);
    if (setup.kind == Kind::element) return make_element_scheme(setup);
    if (setup.kind == Kind::mapped) return make_mapped_scheme(setup);
    const Family& family = *setup.family;
    for (const Step& step : setup.loading.steps)
        for (std::size_t c = 0; c < 6; ++c) {
            bool held = std::find(family.components.begin(), family.components.end(), static_cast<int>(c)) !=
                        family.components.end();
            // Only a nonzero value is refused: 0 on a missing component asks for nothing the law
            // cannot give, while 0.01 would be silently lost.
            if (!held && step.value[c] != 0) {  // zz stress 0 on a shell is its plane stress
                error = (setup.loading_origin.empty() ? "" : setup.loading_origin + ": ") + "the " + family.name +
                        " argument list holds no " + component_names[c] + " component, yet the loading imposes it";
                return nullptr;
            }
        }
    for (const StateColumn& c : setup.state) {
        error = state_error(family, c);
        if (!error.empty()) return nullptr;
    }
    // Names are checked before the initial values, which refer to state columns by name and need
    // each to mean one column.
    error = state_names_error(setup);
    if (!error.empty()) return nullptr;
    for (const auto& [name, value] : setup.initial) {
        error = initial_error(setup, name);
        if (!error.empty()) return nullptr;
    }
    return make_law_scheme(setup);
}

// The order for a law is the run's own columns with state and inputs, then the failure model's,
// then the layer stresses. It must match the order in which the scheme's row() appends values, as
// rows are found by position alone.
std::vector<std::string> run_columns(const RunSetup& setup) {
    if (setup.kind == Kind::failure) return failure_columns(setup);
    if (setup.kind == Kind::spring) return spring_columns();
    if (setup.kind == Kind::element) return element_columns(setup);
    if (setup.kind == Kind::mapped) return mapped_columns(setup.mapped);
    std::vector<std::string> names;
    for (const StateColumn& c : setup.state)
        for (int k = 0; k < c.count; ++k) names.push_back(c.name(k));
    for (const std::string& input : setup.loading.inputs) names.push_back(input);  // external variables
    std::vector<std::string> columns = csv_columns(names);
    if (setup.coupled) {
        for (const std::string& c : FailurePoint::columns(setup.failure)) columns.push_back(c);
        // Three layers and five held components add 15 columns, layer by layer, from sig_xx_1 on;
        // a single layer adds none.
        if (setup.failure.layers > 1)
            for (int l = 1; l <= setup.failure.layers; ++l)
                for (int c : setup.family->components)
                    columns.push_back(std::string("sig_") + component_names[c] + "_" + std::to_string(l));
    }
    return columns;
}

RunResult drive(const Session& s, const RunSetup& setup, std::ostream& trace, std::ostream& log,
                const std::string& replay_path, const std::function<void(const RunResult&)>& partial) {
    RunResult result;
    std::string error;
    std::unique_ptr<Scheme> scheme = make_scheme(setup, error);
    if (!scheme) {
        result.columns = csv_columns({});
        result.exit_code = exit_usage;
        result.message = error;
        return result;
    }
    result.columns = scheme->columns();
    // What the crash report needs, for this run only.
    struct ReportScope {
        // The hooks refer to locals of drive, so they are cleared on every return from here on,
        // early failures included.
        ~ReportScope() {
            set_crash_replay(nullptr);
            set_crash_trace(nullptr);
            set_crash_output(nullptr);
        }
    } report_scope;
    set_crash_trace(&trace);
    // Rows are appended whole and only after a step is accepted, so what `partial` sees never
    // includes the step in progress.
    if (partial) set_crash_output([&] { partial(result); });
    mark_error_output();
    CallContext& context = current_call();
    // Named strings, because the context keeps only their character pointers and a temporary would
    // be gone before the read.
    const std::string reader = scheme->reader_entry(), reader_slot = scheme->reader_slot();
    context.entry = reader.c_str();
    context.slot = reader_slot.c_str();
    context.step = 0;
    context.time = 0;
    context.iteration = 0;
    context.captured = true;
    Failure read = scheme->read(s, trace, result.listing);
    context.entry = nullptr;
    // No step has begun, so a reader failure leaves no replay file.
    if (read.exit_code != exit_passed) {
        result.exit_code = read.exit_code;
        result.message = read.message;
        return result;
    }

    State at;  // the start of the step in progress, for the replay file
    at.step = scheme->start();
    const int first_step = at.step;
    // The state the first call is handed (the reader's, or a replay's or the test's initial
    // values). An element has none: its positions and volume exist once a call was handed them.
    if (setup.kind != Kind::element) scheme->row(result.initial);
    const Step* current = nullptr;
    // The replay is formatted only when a run fails: from the state kept in `at`.
    set_crash_replay_path(replay_path);
    // Captures by reference, so it formats the latest saved state and step. Before the first step
    // `current` is null and the empty text means no replay.
    set_crash_replay([&] { return current ? scheme->replay(at, *current) : std::string(); });
    // One capture of standard output for every routine call of the run.
    RunCapture capture;
    RunContext run(s, setup.fpe, capture, trace, log);
    int number = first_step;
    const std::size_t total = setup.loading.steps.size();
    // The limit of 1000 also guards the division below: with 50 steps, total / 100 would be 0 and
    // the remainder undefined. With 1000 steps, every tenth is shown.
    const bool progress = platform::is_terminal(2) && total >= 1000;
    for (const Step& step : setup.loading.steps) {
        if (progress && (number - first_step + 1) % static_cast<int>(total / 100) == 0)
            std::fprintf(stderr, "\rstep %d of %zu", number - first_step + 1, total);
        // The number is set here because a scheme's save() may leave it alone, as the element's
        // does, while its replay uses it to pick the loading steps.
        at.step = number;
        scheme->save(at);
        // Set after the save, so that on the first step no replay can be made from a state not yet
        // filled in.
        current = &step;
        Failure failure = scheme->step(run, number, step, at);
        if (failure.exit_code != exit_passed) {
            result.exit_code = failure.exit_code;
            result.message = failure.message;
            // A usage error means the setup is at fault, so there is no failing step worth
            // replaying. Otherwise `at` still holds the state from before the step.
            if (failure.exit_code != exit_usage) {
                std::ofstream(replay_path) << scheme->replay(at, step);
                result.replay_file = replay_path;
            }
            return result;
        }
        // A failed step has returned by now and leaves no row, which keeps the values a whole
        // number of rows.
        scheme->row(result.values);
        ++number;
    }
    if (progress) std::fprintf(stderr, "\n");
    return result;
}

}  // namespace zelhost::mat
