// The host's platform operations on POSIX systems (platform.hpp).
#include "platform/platform.hpp"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef ZELHOST_BACKTRACE
#define BACKWARD_HAS_DW 1
#include <backward.hpp>
#endif

namespace zelhost::platform {

std::string to_platform_text(const std::string& text) { return text; }
std::string from_platform_text(const std::string& text) { return text; }

int duplicate(int fd) { return ::dup(fd); }
bool redirect(int from_fd, int to_fd) { return ::dup2(from_fd, to_fd) >= 0; }
void close_descriptor(int fd) { ::close(fd); }
int process_id() { return static_cast<int>(::getpid()); }
int open_for_writing(const std::string& path) { return ::open(path.c_str(), O_WRONLY); }
int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }
bool unlink_while_open(const std::string& path) { return ::unlink(path.c_str()) == 0; }

long long position(int fd) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<long long>(at);
}

long long read_at(int fd, long long offset, char* buffer, std::size_t size) {
    std::size_t got = 0;
    for (ssize_t n; got < size && (n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + static_cast<long long>(got)))) > 0;)
        got += static_cast<std::size_t>(n);
    return static_cast<long long>(got);
}

std::string read_from(int fd, long long offset) {
    struct stat st;
    if (offset < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "";
    // A descriptor of its own, with a position of its own.
    int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
    if (own < 0) return "";
    std::string text;
    if (::lseek(own, static_cast<off_t>(offset), SEEK_SET) >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(own, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(own);
    return text;
}

bool is_terminal(int fd) { return ::isatty(fd) != 0; }

bool hold_lock(const char* name) {
    int fd = ::open(name, O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;  // the descriptor stays open
}

std::string quote_argument(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Through the shell as std::system does (Ctrl-C and SIGQUIT go to the child, not to us),
// every argument in single quotes, which the shell reads as they stand.
int run_program(const std::vector<std::string>& arguments, const std::string& output) {
    std::string command;
    for (const std::string& a : arguments) command += (command.empty() ? "" : " ") + quote_argument(a);
    command += " >" + quote_argument(output) + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool interrupted(int exit_code) { return exit_code == 128 + SIGINT; }

void* load_library(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : ("cannot load " + path);
    }
    return handle;
}

void* find_symbol(void* library, const char* name) { return dlsym(library, name); }

// The C library hands the status to an on_exit handler.
void watch_exit(void*) {}

namespace {

void (*exit_report)(int) = nullptr;
void (*crash_report)(const char*) = nullptr;

#if defined(__GLIBC__)
void exit_with_status(int status, void*) { exit_report(status); }
#else
void exit_without_status() { exit_report(-1); }
#endif

void on_signal(int signal) {
    crash_report(signal == SIGSEGV   ? "segmentation fault"
                 : signal == SIGBUS  ? "bus error"
                 : signal == SIGFPE  ? "floating-point exception"
                 : signal == SIGILL  ? "illegal instruction"
                                     : "abort");
}

}  // namespace

void on_process_exit(void (*report)(int status)) {
    exit_report = report;
#if defined(__GLIBC__)
    on_exit(exit_with_status, nullptr);
#else
    std::atexit(exit_without_status);
#endif
}

namespace {

constexpr std::size_t crash_stack_size = 1 << 20;

// The calling thread's signal handlers run on `memory` from now on.
void use_signal_stack(std::vector<char>& memory) {
    stack_t stack{};
    stack.ss_sp = memory.data();
    stack.ss_size = memory.size();
    sigaltstack(&stack, nullptr);
}

}  // namespace

void on_crash(void (*report)(const char* what)) {
    crash_report = report;
    // The report symbolizes a backtrace, which takes far more stack than a signal stack
    // of a few pages: the library's handler, which runs first and chains to this one,
    // keeps the stack it finds in place.
    static std::vector<char> signal_stack(crash_stack_size);
    use_signal_stack(signal_stack);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void prepare_thread_for_crash_report() {
    struct SignalStack {
        std::vector<char> memory = std::vector<char>(crash_stack_size);
        SignalStack() { use_signal_stack(memory); }
        ~SignalStack() {  // the thread ends: the stack is its own no more
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
    };
    static thread_local SignalStack stack;
}

std::string backtrace_text() {
#ifdef ZELHOST_BACKTRACE
    backward::StackTrace trace;
    trace.load_here(48);
    trace.skip_n_firsts(4);
    backward::Printer printer;
    printer.object = true;
    printer.color_mode = backward::ColorMode::never;
    printer.address = true;
    std::ostringstream out;
    printer.print(trace, out);
    return out.str();
#else
    return "(no backtrace in this build)\n";
#endif
}

void write_error_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void trap_floating_point(bool on) {
    if (on)
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    else
        fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace zelhost::platform
