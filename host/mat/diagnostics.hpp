// What `zelhost mat` reports when a law goes wrong: the non-finite value check,
// floating-point traps and the crash report.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/exit_codes.hpp"
#include "mat/run.hpp"
#include "mat/law_point.hpp"

namespace zelhost::mat {

// The call in progress on this thread, for the crash report. Set by the driver around
// each call. Nothing in it needs destroying: the exit report reads it after the thread's
// own objects are gone.
struct CallContext {
    const char* entry = nullptr;
    const char* slot = nullptr;
    int step = 0;
    double time = 0;
    int iteration = 0;
    bool captured = false;  // standard output goes to the run's capture file
};
CallContext& current_call();
// The replay file the run writes on failure; the crash report names it. "": none.
void set_crash_replay_path(const std::string& path);

// Installs the crash report for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (a vectored
// exception handler on Windows). Call it before the library gets its service table, so
// that a library which chains to the previous handler reaches this one.
void install_crash_report();
// What makes the replay file whose name the crash report gives, from inside the handler:
// the run keeps the state of the step in progress and formats it only when asked. An
// empty function: no replay file.
void set_crash_replay(std::function<std::string()> make);
// The trace of the run in progress: the crash report writes out what it holds, and what
// the call that crashed printed, before the process ends. Null: none.
void set_crash_trace(std::ostream* trace);
// What writes the CSV of the steps done so far when a call ends the process. Empty: none.
void set_crash_output(std::function<void()> write);
// Where standard error stood when the run began: a routine's exit report quotes what the
// Fortran runtime wrote after it ("STOP 7", "Fortran runtime error: ...").
void mark_error_output();
// Writes that replay file now, if there is one, and says so on standard error.
void write_pending_replay();

// Traps invalid operations, division by zero and overflow while a law runs.
class FloatingPointTraps {
public:
    explicit FloatingPointTraps(bool enabled);
    ~FloatingPointTraps();

private:
    bool enabled_;
};

// The first value among `outputs` that is NaN or infinite, described, or "".
std::string first_non_finite(const std::vector<OutputValue>& outputs);

}  // namespace zelhost::mat
