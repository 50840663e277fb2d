#include "mat/diagnostics.hpp"
#include "mat/run_results.hpp"

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"
#include "core/capture.hpp"
#include "core/session.hpp"

namespace zelhost::mat {
namespace {

std::ostream* crash_trace = nullptr;

// The report's state is never destroyed: a routine's exit() runs the exit report after
// the static destructors of everything made since it was installed.
std::function<void()>& crash_output() {
    static auto* write = new std::function<void()>;
    return *write;
}

long long error_output_start = -1;  // where standard error stood when the run began

std::string& crash_replay_path() {
    static auto* path = new std::string;
    return *path;
}

std::function<std::string()>& crash_replay() {
    static auto* make = new std::function<std::string()>;
    return *make;
}

void write_err(const std::string& text) { platform::write_error_text(text); }

// Text read back from a file, to be written as text again: CR LF as '\n'.
std::string lf_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k)
        if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) out += text[k];
    return out;
}

// What the routine printed before the crash: standard output goes to a capture file
// during every call, and that file holds it from where the last call's text ended.
std::string printed_so_far() {
    return lf_text(platform::read_from(1, capture_unread_offset()));
}

// The runtime's own words for why it ended the process, from what standard error holds
// since the run began (when it is a file): a STOP line, a Fortran runtime error, or the
// library's I/O error.
std::string runtime_message() {
    std::string text = lf_text(platform::read_from(2, error_output_start));
    std::string message, at_line;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("At line ", 0) == 0) at_line = line;
        if (line.rfind("STOP", 0) == 0 || line.rfind("ERROR STOP", 0) == 0)
            message = line.substr(0, line.find_last_not_of(" \r") + 1), at_line.clear();
        if (line.rfind("zeluser: I/O error", 0) == 0) message = line.substr(9), at_line.clear();
        if (line.find("Fortran runtime error:") != std::string::npos)
            message = at_line.empty() ? line : line + " (" + at_line + ")";
    }
    return message;
}

// `headline`: the report's first line; `what`: the crash, for the default headline.
void report_crash(const char* what, const std::string& headline = "") {
    const CallContext& c = current_call();
    // A call on a thread among others has no capture of its own to quote.
    std::string printed = c.entry && c.captured ? printed_so_far() : "";
    if (crash_trace) {
        // The process ends without unwinding: nothing else writes the trace out.
        *crash_trace << printed;
        crash_trace->flush();
    }
    std::ostringstream out;
    if (!headline.empty()) {
        out << headline;
    } else {
        out << "zelhost: " << what;
        if (c.entry && c.step == 0)
            out << " in " << c.entry << " (slot " << c.slot << "), reading the law";
        else if (c.entry)
            out << " in " << c.entry << " (slot " << c.slot << ") at step " << c.step << ", time " << c.time
                << ", iteration " << c.iteration;
    }
    out << "\n";
    if (!printed.empty()) {
        out << "zelhost: what the routine printed before it:\n" << printed;
        if (printed.back() != '\n') out << "\n";
    }
    if (headline.empty()) out << "zelhost: backtrace:\n" << platform::backtrace_text();
    if (crash_output()) crash_output()();
    const std::string& replay_path = crash_replay_path();
    if (crash_replay() && !replay_path.empty() && c.captured) {
        std::ofstream(replay_path) << crash_replay()();
        out << "zelhost: replay file " << replay_path << " (zelhost mat --replay " << replay_path << ")\n";
    }
    write_err(out.str());
}

// A routine that ends the process itself (Fortran STOP and ERROR STOP, a Fortran runtime
// error, exit()) fails the run as what it is, whatever the status it gave.
void report_exit(int status) {
    std::string message = runtime_message();
    const CallContext& c = current_call();
    std::ostringstream head;
    head << "zelhost: " << c.entry << " (slot " << c.slot << ") ended the process";
    if (status >= 0) head << " with status " << status;
    if (c.step == 0)
        head << ", reading the law";
    else
        head << " at step " << c.step << ", time " << c.time << ", iteration " << c.iteration;
    if (!message.empty()) head << ": " << message;
    report_crash("exit", head.str());
    end_run_results(exit_process_ended, head.str().substr(std::string("zelhost: ").size()));
    remove_open_captures();  // their exit handler comes after this one, which ends the process
    std::_Exit(exit_process_ended);
}

// host_stop's exit has its own report and code; a stop with code 0 has not passed.
void on_process_exit(int status) {
    if (!current_call().entry) return;
    if (!Session::stopping()) report_exit(status);
    if (status == 0) std::_Exit(exit_process_ended);
}

// Threads that fault at once: the first reports and ends the process, the others wait for
// it (two reports at once garble each other, and the symbolizer is not reentrant). A wait
// that lasts means the report hangs on a lock a faulting thread held: the process ends
// without it.
std::atomic<bool> crash_reporting{false};
[[noreturn]] void on_crash(const char* what) {
    static thread_local bool reporting_here = false;
    if (reporting_here) std::_Exit(exit_crash);  // the report itself faulted
    if (crash_reporting.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::_Exit(exit_crash);
    }
    reporting_here = true;
    report_crash(what);
    std::_Exit(exit_crash);
}

}  // namespace

CallContext& current_call() {
    static thread_local CallContext context;
    return context;
}

void set_crash_replay_path(const std::string& path) { crash_replay_path() = path; }

void set_crash_trace(std::ostream* trace) { crash_trace = trace; }

void set_crash_output(std::function<void()> write) { crash_output() = std::move(write); }

void mark_error_output() {
    std::fflush(stderr);
    error_output_start = platform::position(2);
}

void set_crash_replay(std::function<std::string()> make) { crash_replay() = std::move(make); }

void write_pending_replay() {
    const std::string& path = crash_replay_path();
    if (!crash_replay() || path.empty()) return;
    std::ofstream(path) << crash_replay()();
    write_err("zelhost: replay file " + path + " (zelhost mat --replay " + path + ")\n");
}

void install_crash_report() {
    remove_captures_at_exit();  // before the exit report, so after it at exit
    platform::on_process_exit(on_process_exit);
    platform::on_crash(on_crash);
}

FloatingPointTraps::FloatingPointTraps(bool enabled) : enabled_(enabled) {
    if (!enabled_) return;
    std::feclearexcept(FE_ALL_EXCEPT);
    platform::trap_floating_point(true);
}

FloatingPointTraps::~FloatingPointTraps() {
    if (!enabled_) return;
    platform::trap_floating_point(false);
    std::feclearexcept(FE_ALL_EXCEPT);
}

std::string first_non_finite(const std::vector<OutputValue>& outputs) {
    for (const OutputValue& o : outputs)
        if (!std::isfinite(*o.value)) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", *o.value);
            return o.what + " is " + value;
        }
    return "";
}

}  // namespace zelhost::mat
