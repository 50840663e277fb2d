#include "frame/crash_report.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "frame/dispatch_scope.hpp"
#include "frame/io/output.hpp"
#include "zeluser/services.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zeluser {

constinit thread_local ThreadCall thread_call;

namespace {

constexpr std::size_t alternate_stack_size = 64 * 1024;

// Only the first fatal event of the process is reported: a report of its own abort or of
// a second thread would only confuse it.
std::atomic<bool> reported{false};

// A line built in place, for use inside a signal handler: no allocation, no locale.
struct Line {
    char text[512];
    std::size_t size = 0;
    Line& operator<<(const char* s) noexcept {
        while (s && *s && size < sizeof text) text[size++] = *s++;
        return *this;
    }
    Line& operator<<(long long v) noexcept {
        char digits[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do digits[n++] = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
        if (v < 0 && size < sizeof text) text[size++] = '-';
        while (n > 0 && size < sizeof text) text[size++] = digits[--n];
        return *this;
    }
};

// "... the user routine that ENG_RUSER calls for type 31, on thread index 1"
void describe_call(Line& line) noexcept {
    line << "the user routine that " << thread_call.running.entry << " calls";
    if (thread_call.running.selector_name) line << " for " << thread_call.running.selector_name << " " << thread_call.running.selector;
    line << ", on thread index ";
    if (thread_call.thread_index >= 0)
        line << thread_call.thread_index;
    else
        line << "unknown";
}

void finish(Line& line) noexcept {
    line << io::line_end.data();
    io::stderr_write(line.text, line.size);
}

// C++ exceptions: a user routine runs inside a noexcept entry point, so an exception that
// leaves it ends in std::terminate with the routine's frames still there.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() noexcept {
    if (thread_call.running.entry && !reported.exchange(true)) {
        const char* what = "an exception that is not a std::exception";
        try {
            if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
            what = "its text is not at hand";  // terminate came from a cleanup, not the throw
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        io::write_every_held_output();
        Line line;
        line << "zeluser: a C++ exception left ";
        describe_call(line);
        line << ": " << what;
        finish(line);
        thread_call.running = {};
        int stop_code = 2;
        host_stop_(&stop_code);
    }
    if (previous_terminate) previous_terminate();
    std::abort();
}

void on_exit() noexcept { io::write_every_held_output(); }

#ifdef _WIN32

const char* exception_name(DWORD code) noexcept {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW: return "floating-point exception";
        default: return nullptr;
    }
}

// Vectored: it sees the fault first, says where it happened, and lets the search go on to
// the host's handlers.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) noexcept {
    const char* name = exception_name(info->ExceptionRecord->ExceptionCode);
    if (name && thread_call.running.entry && !reported.exchange(true)) {
        io::write_every_held_output();
        Line line;
        line << "zeluser: " << name << " in ";
        describe_call(line);
        finish(line);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void install_fault_handlers() noexcept {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) AddVectoredExceptionHandler(1, on_exception);
}

#else

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_action[NSIG];

const char* signal_name(int sig) noexcept {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "SIGABRT";
    }
}

// Async-signal-safe: write() and the thread's own variables only. The host's handler, or
// the default action, comes after the report.
void on_signal(int sig, siginfo_t* info, void* context) noexcept {
    const int saved_errno = errno;
    if (thread_call.running.entry && !reported.exchange(true)) {
        io::write_every_held_output();
        Line line;
        line << "zeluser: signal " << signal_name(sig) << " in ";
        describe_call(line);
        finish(line);
    }
    const struct sigaction& previous = previous_action[sig];
    errno = saved_errno;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(sig);
    } else {
        // The default action: a fault happens again on return, a raised signal is pending.
        struct sigaction default_action{};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        sigaction(sig, &default_action, nullptr);
        raise(sig);
    }
}

void install_fault_handlers() noexcept {
    for (int sig : fatal_signals) {
        struct sigaction current{};
        sigaction(sig, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_signal) continue;
        previous_action[sig] = current;
        struct sigaction ours{};
        ours.sa_sigaction = on_signal;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        sigaction(sig, &ours, nullptr);
    }
}

#endif

}  // namespace

void prepare_crash_stack() noexcept {
    thread_call.stack_ready = true;
#ifndef _WIN32
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;  // the host's stays
    // Given back when the thread ends, after the thread stops using it.
    struct AlternateStack {
        void* memory = nullptr;
        ~AlternateStack() {
            if (!memory) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            munmap(memory, alternate_stack_size);
        }
    };
    static thread_local AlternateStack alternate;
    void* memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternate_stack_size;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, alternate_stack_size);
    else
        alternate.memory = memory;
#endif
}

void install_crash_report() noexcept {
    install_fault_handlers();
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        previous_terminate = std::set_terminate(on_terminate);
        std::atexit(on_exit);
    }
    if (!thread_call.stack_ready) prepare_crash_stack();
}

}  // namespace zeluser
