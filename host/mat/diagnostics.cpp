#include "mat/diagnostics.hpp"

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zelhost/capture.hpp"
#include "zelhost/session.hpp"

#ifdef _WIN32
#include <windows.h>
#include <float.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ZELHOST_BACKTRACE
#define BACKWARD_HAS_DW 1
#include <backward.hpp>
#endif
#endif

namespace zelhost::mat {
namespace {

std::ostream* crash_trace = nullptr;

// The report's state is never destroyed: a routine's exit() runs the exit report after
// the static destructors of everything made since it was installed.
std::function<void()>& crash_output() {
    static auto* write = new std::function<void()>;
    return *write;
}

[[maybe_unused]] long long error_output_start = -1;  // POSIX: where standard error stood

std::function<std::string()>& crash_replay() {
    static auto* make = new std::function<std::string()>;
    return *make;
}

void write_err(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// What the routine printed before the crash: standard output goes to a capture file
// during every call, and that file holds it from where the last call's text ended.
std::string printed_so_far() {
#ifndef _WIN32
    struct stat st;
    if (fstat(1, &st) != 0 || !S_ISREG(st.st_mode)) return "";
    int fd = open("/proc/self/fd/1", O_RDONLY);
    if (fd < 0) return "";
    if (lseek(fd, static_cast<off_t>(capture_unread_offset()), SEEK_SET) < 0) {
        close(fd);
        return "";
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
#else
    return "";
#endif
}

std::string backtrace_text() {
#if !defined(_WIN32) && defined(ZELHOST_BACKTRACE)
    backward::StackTrace trace;
    trace.load_here(48);
    trace.skip_n_firsts(3);
    backward::Printer printer;
    printer.object = true;
    printer.color_mode = backward::ColorMode::never;
    printer.address = true;
    std::ostringstream out;
    printer.print(trace, out);
    return out.str();
#elif defined(_WIN32)
    void* frames[48];
    USHORT n = CaptureStackBackTrace(2, 48, frames, nullptr);
    std::ostringstream out;
    for (USHORT k = 0; k < n; ++k) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[k]), &module))
            GetModuleFileNameA(module, name, sizeof name);
        out << "#" << k << " " << frames[k] << " in " << name << " +0x" << std::hex
            << (reinterpret_cast<char*>(frames[k]) - reinterpret_cast<char*>(module)) << std::dec << "\n";
    }
    return out.str();
#else
    return "(no backtrace in this build)\n";
#endif
}

// The runtime's own words for why it ended the process, from what standard error holds
// since the run began (when it is a file): a STOP line, a Fortran runtime error, or the
// library's I/O error.
std::string runtime_message() {
#ifndef _WIN32
    struct stat st;
    if (error_output_start < 0 || fstat(2, &st) != 0 || !S_ISREG(st.st_mode)) return "";
    int fd = open("/proc/self/fd/2", O_RDONLY);
    if (fd < 0) return "";
    std::string text;
    if (lseek(fd, static_cast<off_t>(error_output_start), SEEK_SET) >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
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
#else
    return "";
#endif
}

// `headline`: the report's first line; `what`: the crash, for the default headline.
void report_crash(const char* what, const std::string& headline = "") {
    const CallContext& c = current_call();
    std::string printed = c.entry ? printed_so_far() : "";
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
    if (headline.empty()) out << "zelhost: backtrace:\n" << backtrace_text();
    if (crash_output()) crash_output()();
    if (crash_replay() && !c.replay_path.empty()) {
        std::ofstream(c.replay_path) << crash_replay()();
        out << "zelhost: replay file " << c.replay_path << " (zelhost mat --replay " << c.replay_path << ")\n";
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
    std::_Exit(exit_process_ended);
}

// host_stop's exit has its own report and code; a stop with code 0 has not passed.
#if defined(__GLIBC__)
void on_exit_status(int status, void*) {
    if (!current_call().entry) return;
    if (!Session::stopping()) report_exit(status);
    if (status == 0) std::_Exit(exit_process_ended);
}
#else
void on_exit_no_status() {
    if (current_call().entry && !Session::stopping()) report_exit(-1);
}
#endif

#ifndef _WIN32
void on_signal(int signal) {
    const char* what = signal == SIGSEGV ? "segmentation fault"
                       : signal == SIGBUS ? "bus error"
                       : signal == SIGFPE ? "floating-point exception"
                       : signal == SIGILL ? "illegal instruction"
                                          : "abort";
    report_crash(what);
    std::_Exit(exit_crash);
}
#else
LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    const char* what = nullptr;
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: what = "access violation"; break;
        case EXCEPTION_IN_PAGE_ERROR: what = "in-page error"; break;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO: what = "floating-point exception"; break;
        case EXCEPTION_ILLEGAL_INSTRUCTION: what = "illegal instruction"; break;
        default: return EXCEPTION_CONTINUE_SEARCH;
    }
    report_crash(what);
    std::_Exit(exit_crash);
}
void on_abort(int) {
    report_crash("abort");
    std::_Exit(exit_crash);
}
#endif

}  // namespace

CallContext& current_call() {
    static auto* context = new CallContext;
    return *context;
}

void set_crash_trace(std::ostream* trace) { crash_trace = trace; }

void set_crash_output(std::function<void()> write) { crash_output() = std::move(write); }

void mark_error_output() {
#ifndef _WIN32
    std::fflush(stderr);
    off_t at = lseek(2, 0, SEEK_CUR);
    error_output_start = at < 0 ? -1 : static_cast<long long>(at);
#endif
}

void set_crash_replay(std::function<std::string()> make) { crash_replay() = std::move(make); }

void write_pending_replay() {
    const std::string& path = current_call().replay_path;
    if (!crash_replay() || path.empty()) return;
    std::ofstream(path) << crash_replay()();
    write_err("zelhost: replay file " + path + " (zelhost mat --replay " + path + ")\n");
}

void install_crash_report() {
#if defined(__GLIBC__)
    on_exit(on_exit_status, nullptr);
#else
    std::atexit(on_exit_no_status);
#endif
#ifndef _WIN32
    // The report symbolizes a backtrace, which takes far more stack than a signal stack
    // of a few pages: the library's handler, which runs first and chains to this one,
    // keeps the stack it finds in place.
    static std::vector<char> signal_stack(1 << 20);
    stack_t stack{};
    stack.ss_sp = signal_stack.data();
    stack.ss_size = signal_stack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#else
    AddVectoredExceptionHandler(1, on_exception);
    std::signal(SIGABRT, on_abort);
#endif
}

FloatingPointTraps::FloatingPointTraps(bool enabled) : enabled_(enabled) {
    if (!enabled_) return;
    std::feclearexcept(FE_ALL_EXCEPT);
#ifdef _WIN32
    unsigned int ignored;
    _controlfp_s(&ignored, _MCW_EM & ~(_EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW), _MCW_EM);
#else
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

FloatingPointTraps::~FloatingPointTraps() {
    if (!enabled_) return;
#ifdef _WIN32
    unsigned int ignored;
    _controlfp_s(&ignored, _MCW_EM, _MCW_EM);
#else
    fedisableexcept(FE_ALL_EXCEPT);
#endif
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
