// What differs between POSIX and Windows in the host, behind one set of operations:
// posix.cpp and windows.cpp each define all of them, and the build compiles one.
#pragma once
#include <string>
#include <vector>

namespace zelhost::platform {

// ---- text ----
// Text in the host ends its lines with '\n'. Where programs end text lines with CR LF
// (Windows), to_platform_text turns each '\n' without '\r' before it into CR LF and
// from_platform_text turns each CR LF into '\n' and marks any other line end as
// "<no CR>\n", so a comparison still sees a wrong line end; elsewhere both return the text.
std::string to_platform_text(const std::string& text);
std::string from_platform_text(const std::string& text);

// ---- descriptors and files ----
int duplicate(int fd);                // dup
bool redirect(int from_fd, int to_fd);  // dup2
void close_descriptor(int fd);
int process_id();
// A capture file opened for writing; on Windows in text mode, as a Windows program's
// standard output is.
int open_for_writing(const std::string& path);
int open_for_reading(const std::string& path);  // binary
// Removes the name of a file that stays open through `fd`: a process that ends without
// clean-up leaves nothing behind. False where an open file keeps its name (Windows).
bool unlink_while_open(const std::string& path);
long long position(int fd);  // -1 when it has none (a pipe, a terminal)
// Reads up to `size` bytes at `offset` without moving the descriptor; the count read.
long long read_at(int fd, long long offset, char* buffer, std::size_t size);
// The regular file behind descriptor `fd` from `offset` to its end, read through a handle
// of its own (the descriptor's position is left alone); "" when `fd` is no regular file.
std::string read_from(int fd, long long offset);
bool is_terminal(int fd);
// Holds the lock file `name` in the working folder until the process ends; false when
// another process holds it.
bool hold_lock(const char* name);

// ---- other processes ----
// `text` as one argument of a command line, as the platform's shell reads it (for lines
// shown to the user to copy).
std::string quote_argument(const std::string& text);
// Runs `arguments[0]` with the arguments after it, its standard output and error written to
// the file `output` (made anew), its standard input this process's; no shell reads any of
// them. Its exit code, 128 + the signal that ended it, or 127 when it could not be started
// (said in `output`).
int run_program(const std::vector<std::string>& arguments, const std::string& output);
// Whether a command's exit code says Ctrl-C ended it (128 + SIGINT; never on Windows,
// where the console's Ctrl-C is not passed on this way).
bool interrupted(int exit_code);

// ---- libraries ----
void* load_library(const std::string& path, std::string& error);
void* find_symbol(void* library, const char* name);
// Watches the library's own way out of the process (exit() in it, and in the runtimes
// linked into it), so that exit_status() can tell the status a routine gave.
void watch_exit(void* library);

// ---- the end of the process ----
// Calls `report` when the process exits, with the status it exits with, or -1 where it
// cannot be known.
void on_process_exit(void (*report)(int status));
// Calls `report` on a crash (a fault, an illegal instruction, a trapped floating-point
// exception, abort()) with what it was ("segmentation fault", "access violation", ...);
// `report` does not return.
void on_crash(void (*report)(const char* what));
// Gives a thread of the host's own the room the crash report needs when a call on it
// faults (on_crash gives the calling thread that room; a thread the library sees first
// gets only the library's small signal stack).
void prepare_thread_for_crash_report();
// The calling thread's stack, one frame a line, for a crash report.
std::string backtrace_text();
// Writes text to standard error as this platform's text, whatever mode a runtime left
// the descriptor in, and flushes.
void write_error_text(const std::string& text);

// ---- floating point ----
// Traps invalid operations, division by zero and overflow (true), or none (false).
void trap_floating_point(bool on);

}  // namespace zelhost::platform
