#include "frame/fortran/fortran_bridge.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <string_view>

#include "frame/io/output.hpp"
#include "frame/io/units.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <mutex>
#else
#include <unistd.h>
#endif

// frame/fortran/fortran_units.f90
extern "C" {
void zeluser_fortran_connect(const int* unit, const char* name, const int* length, const int* writable);
void zeluser_fortran_connect_scratch(const int* unit);
void zeluser_fortran_unit_state(const int* unit, int* state, char* name, const int* capacity, int* length);
void zeluser_fortran_drain_scratch(const int* unit, const int* keep);
void zeluser_fortran_disconnect(const int* unit);
void zeluser_fortran_flush_stdout();
void zeluser_fortran_unit_descriptor(const int* unit, int* descriptor);
void zeluser_fortran_flush_unit(const int* unit);
void zeluser_fortran_empty_scratch(const int* unit);
void zeluser_fortran_write_record(const int* unit, const char* line, const int* length, const int* ended);
void zeluser_fortran_tell(const int* unit, long long* offset);
void zeluser_fortran_seek_record(const int* unit, const long long* offset);
void zeluser_fortran_reopen_at_end(const int* unit);

// Called back by the Fortran helpers.
void zeluser_fortran_scratch_record(const int* unit, const char* line, const int* length) {
    zeluser::io::write_unit(*unit, line, static_cast<std::size_t>(*length));
}
void zeluser_fortran_failed(const int* unit, const char* message, const int* length) {
    zeluser::io::fail(*unit, std::string_view(message, static_cast<std::size_t>(*length)));
}
}

namespace zeluser::fortran {
namespace {

// What the bridge knows of the calling thread's Fortran I/O. Initial-exec on ELF, as
// held_output: a thread local of a shared library is otherwise reached through a call of
// __tls_get_addr on each Fortran routine's call and each watched statement.
struct FortranThread {
    int depth;               // bridges open on the thread
    int stdout_statements;   // WRITEs to unit 6 begun and not done: their unit is locked
    bool bridge_io;          // the bridge's own statements run: not the routine's
    bool stdout_mode_set;    // Windows: this thread keeps standard output binary
    bool statements_registered;  // in the registry of threads' open statements
    bool stopping;               // this thread's STOP is ending the process
    // The engine scratch unit the thread keeps connected in the runtime between calls.
    // The routine's records are appended to its file; what lies before `relayed` has gone
    // to the library already, and the file is emptied only now and then.
    int kept_unit;           // 0: none
    int kept_descriptor;     // the file's descriptor, -1 where it is not read directly
    bool kept_written;       // the routine wrote there in this call
    bool kept_positioned;    // a statement other than WRITE used it: drain it the full way
    long long relayed;
    const char* slot;        // the slot of the outermost bridge, for messages
};
constinit thread_local FortranThread thread_io ZELUSER_TLS_MODEL = {0, 0, false, false, false, false, 0, -1, false, false, 0, nullptr};

// The file of a kept unit is emptied once it holds this much that was relayed.
constexpr long long kept_file_limit = 64 * 1024;
// The engine scratch units the runtime keeps connected: thread indices 0 to 1025.
constexpr int kept_unit_count = 1026;
#ifdef _WIN32
// The runtime's clean-up of every unit, as at its own exit.
extern "C" void _gfortrani_close_units(void);

// The kept units' files. The runtime here deletes a scratch file only in a CLOSE
// statement: its clean-up at exit closes the file and leaves it in the Temp folder, one
// per kept unit. So the bridge notes each kept unit's file when it connects it, and
// deletes it once the runtime has closed every unit. (A file another process has open
// under a noted name is not deleted: the C runtime opens files without sharing delete.)
constexpr DWORD kept_path_capacity = 512;
struct KeptFile {
    std::atomic<bool> noted;
    wchar_t path[kept_path_capacity];
};
KeptFile kept_files[kept_unit_count];

void note_kept_file(int unit) noexcept {
    KeptFile& file = kept_files[unit - io::engine_scratch_base];
    file.noted.store(false, std::memory_order_relaxed);
    int descriptor = -1;
    zeluser_fortran_unit_descriptor(&unit, &descriptor);
    const intptr_t handle = descriptor >= 0 ? _get_osfhandle(descriptor) : -1;
    if (handle == -1) return;
    const DWORD length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(handle), file.path, kept_path_capacity,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kept_path_capacity) return;  // not noted: the file stays
    file.noted.store(true, std::memory_order_release);
}

void remove_kept_files() noexcept {
    for (KeptFile& file : kept_files)
        if (file.noted.exchange(false, std::memory_order_acquire)) DeleteFileW(file.path);
}

// Ending the process. A routine that ends it (STOP, ERROR STOP, a runtime error) calls
// exit(), and the runtime linked into this DLL would write out its buffers only when the
// DLL is detached, after exit() is done, when they are lost. A handler in the C runtime's
// own exit list (msvcrt's atexit; the DLL's atexit is a list of the DLL's) writes them
// first, through the runtime's own clean-up, which closes every unit without waiting for
// a unit's lock: the statement that failed still holds its unit's.
void close_units_at_exit() {
    io::flush_held_output();
    _gfortrani_close_units();
    remove_kept_files();
}

// A host that ends the process without exit() (ExitProcess) still detaches the DLL.
struct KeptFilesAtDetach {
    ~KeptFilesAtDetach() {
        _gfortrani_close_units();
        remove_kept_files();
    }
} kept_files_at_detach;

void register_exit_handler() noexcept {
    static const bool registered = [] {
        using AtExit = int (*)(void (*)());
        if (HMODULE crt = GetModuleHandleA("msvcrt.dll"))
            if (auto at_exit = reinterpret_cast<AtExit>(reinterpret_cast<void*>(GetProcAddress(crt, "atexit"))))
                return at_exit(&close_units_at_exit) == 0;
        return false;
    }();
    (void)registered;
}

// Standard output's mode. The runtime ends its records with CR LF itself and writes unit
// 6 through the C runtime's descriptor 1, which a host may have left in text mode, where
// each LF would gain a second CR. Binary from a thread's first WRITE to unit 6 until that
// thread's flush of it, the host's mode again afterwards; the first thread in and the last
// one out switch it.
std::mutex stdout_mode_mutex;
int threads_writing = 0;
int host_stdout_mode = _O_BINARY;

void stdout_binary_begin() noexcept {
    std::lock_guard<std::mutex> lock(stdout_mode_mutex);
    if (threads_writing++ == 0) host_stdout_mode = _setmode(1, _O_BINARY);
}
void stdout_binary_end() noexcept {
    std::lock_guard<std::mutex> lock(stdout_mode_mutex);
    if (--threads_writing == 0 && host_stdout_mode != -1 && host_stdout_mode != _O_BINARY)
        _setmode(1, host_stdout_mode);
}
void platform_enter() noexcept { register_exit_handler(); }
#else
// On ELF the runtime is a shared library of its own, whose clean-up runs within exit().
void platform_enter() noexcept {}
// And a scratch file's name is gone from the start.
void note_kept_file(int) noexcept {}
#endif

enum State { not_connected = 0, scratch_file = 1, named_file = 2 };

// Whether the runtime's name of a unit's file is the library's: the runtime may name it
// with its directory, so the ends are compared.
bool same_file(std::string_view found, std::string_view expected) noexcept {
    return found.size() >= expected.size() && found.substr(found.size() - expected.size()) == expected;
}

void say(const std::string& text) noexcept {
    std::string line = "zeluser: " + text;
    line += io::line_end;
    io::stderr_write(line.data(), line.size());
}

// Connects `unit` in the runtime to the file the library's unit of that number is on, at
// the library's position there: the routine reads on after the records a C++ routine of
// the call read, and lists after the lines it listed.
void connect_named(int unit, bool writable) noexcept {
    const std::string_view name = io::connected_file_name(unit);
    if (name.empty()) return;  // the entry point connected nothing there
    bool wrote = false;
    const long long at = io::named_unit_position(unit, wrote);
    const int length = static_cast<int>(name.size()), flag = writable ? 1 : 0;
    zeluser_fortran_connect(&unit, name.data(), &length, &flag);
    if (at <= 0) return;
    if (writable)
        zeluser_fortran_reopen_at_end(&unit);
    else
        zeluser_fortran_seek_record(&unit, &at);
}

// Disconnects a named unit after the routine; says so when the routine closed it or
// connected it elsewhere (what it wrote there stays where it went).
void disconnect_named(const char* slot, int unit) noexcept {
    const std::string_view expected = io::connected_file_name(unit);
    if (expected.empty()) return;
    char name[1024];
    int state = 0, length = 0;
    const int capacity = sizeof name;
    zeluser_fortran_unit_state(&unit, &state, name, &capacity, &length);
    const std::string_view found(name, static_cast<std::size_t>(length));
    if (state == not_connected) {
        say(std::string(slot) + " closed unit " + std::to_string(unit) + " ('" + std::string(expected) +
            "'), which the library connects for it");
        return;
    }
    if (state == named_file && same_file(found, expected)) {
        // The library's unit goes on from where the routine stopped.
        long long offset = 0;
        zeluser_fortran_tell(&unit, &offset);
        zeluser_fortran_disconnect(&unit);
        io::move_named_unit(unit, offset);
        return;
    }
    say(std::string(slot) + " connected unit " + std::to_string(unit) + " to " +
        (state == named_file ? "'" + std::string(found) + "'" : std::string("a scratch file")) +
        " in place of '" + std::string(expected) + "'");
    zeluser_fortran_disconnect(&unit);
}

// Moves what the routine wrote on a scratch unit into the library's unit of that number.
// An engine thread's unit stays connected in the runtime, emptied, for its next call: a
// scratch OPEN makes and deletes a file each time, which cost the most by far.
// True when the unit is still connected to a scratch file afterwards.
bool drain_scratch(const char* slot, int unit, bool keep) noexcept {
    char name[1024];
    int state = 0, length = 0;
    const int capacity = sizeof name;
    zeluser_fortran_unit_state(&unit, &state, name, &capacity, &length);
    if (state == scratch_file) {
        const int flag = keep ? 1 : 0;
        zeluser_fortran_drain_scratch(&unit, &flag);
        return keep;
    }
    if (state == not_connected) {
        say(std::string(slot) + " closed its scratch unit " + std::to_string(unit) + ": the lines written there are lost");
        return false;
    }
    say(std::string(slot) + " connected its scratch unit " + std::to_string(unit) + " to '" +
        std::string(name, static_cast<std::size_t>(length)) + "': nothing of it is relayed");
    zeluser_fortran_disconnect(&unit);
    return false;
}

bool engine_unit(int unit) noexcept {
    return unit >= io::engine_scratch_base && unit < io::engine_scratch_base + kept_unit_count;
}

// Marks the bridge's own statements, which the watch below lets pass.
class BridgeStatements {
public:
    BridgeStatements() noexcept : outer_(thread_io.bridge_io) { thread_io.bridge_io = true; }
    ~BridgeStatements() { thread_io.bridge_io = outer_; }
    BridgeStatements(const BridgeStatements&) = delete;
    BridgeStatements& operator=(const BridgeStatements&) = delete;

private:
    bool outer_;
};

// The hook of the library's flushes: writes out the runtime's unit 6 when this thread
// wrote there since, unless one of its WRITEs there is still under way (a host service
// called from the WRITE's item list): that statement holds the unit, and a flush would
// wait for it for ever. Its record goes out when the call ends.
void flush_fortran_stdout() noexcept {
    if (io::held_output.foreign_pending == 0 || thread_io.stdout_statements != 0) return;
    io::held_output.foreign_pending = 0;
    zeluser_fortran_flush_stdout();
#ifdef _WIN32
    if (thread_io.stdout_mode_set) {
        thread_io.stdout_mode_set = false;
        stdout_binary_end();
    }
    __atomic_fetch_sub(&zeluser_stdout_pending.threads, 1, __ATOMIC_RELAXED);
#endif
}

// Installed once: the library's flushes reach the runtime's unit 6 only through it.
[[maybe_unused]] const bool hook_installed = (zeluser_stdout_flush_hook = &flush_fortran_stdout, true);

// Writes out what the thread holds, the library's lines and the runtime's unit 6, if any.
inline void flush_thread_output() noexcept {
    if ((io::held_output.size | static_cast<std::size_t>(io::held_output.foreign_pending)) != 0)
        zeluser_flush_thread_output();
}

// Cuts what a routine wrote on its scratch unit into the records the runtime reads back
// from it with (A) into a 500-character line, and hands each to the library's unit of the
// same number at its significant length: a record ends at LF, at CR LF or at a lone CR;
// characters past the 500th are left out, and so are trailing blanks.
class ScratchRecords {
public:
    explicit ScratchRecords(int unit) noexcept : unit_(unit) {}
    void take(const char* p, std::size_t n) noexcept {
        for (std::size_t k = 0; k < n; ++k) {
            const char c = p[k];
            if (after_cr_) {
                after_cr_ = false;
                if (c == '\n') continue;
            }
            if (c == '\n' || c == '\r') {
                end_record();
                after_cr_ = c == '\r';
                continue;
            }
            if (length_ < sizeof line_) line_[length_] = c;
            ++length_;
            open_ = true;
        }
    }
    // After the last byte: true when the last record has no LF after it, that is, a
    // non-advancing WRITE left it open; it is handed on as a REWIND would end it.
    bool finish() noexcept {
        if (open_) {
            end_record();
            return true;
        }
        return after_cr_;
    }

private:
    void end_record() noexcept {
        std::size_t size = length_ < sizeof line_ ? length_ : sizeof line_;
        while (size > 0 && line_[size - 1] == ' ') --size;
        io::write_unit(unit_, line_, size);
        length_ = 0;
        open_ = false;
    }
    int unit_;
    std::size_t length_ = 0;
    bool open_ = false;
    bool after_cr_ = false;
    char line_[500];
};

#ifdef _WIN32
constexpr bool reads_back_directly = false;  // no positional read that leaves the runtime's position alone
long long read_at(int, char*, std::size_t, long long) noexcept { return -1; }
#else
constexpr bool reads_back_directly = true;
long long read_at(int descriptor, char* buffer, std::size_t size, long long offset) noexcept {
    for (;;) {
        const ssize_t n = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}
#endif

// ---- The runtime's way out ----
// STOP and ERROR STOP end the process through the runtime's clean-up, which closes every
// unit without taking its lock: a statement another thread has under way then runs on a
// freed unit. So a STOP first closes a gate that every statement passes on its way in,
// and waits until no other thread is inside one.
std::atomic<bool> runtime_closing{false};

// Statements the calling thread has begun and not ended; the registry lists every
// thread's, for the STOP to wait on. A thread writes only its own count.
constinit thread_local std::atomic<int> statements_open ZELUSER_TLS_MODEL{0};
constexpr std::size_t statement_registry_size = 2048;
std::atomic<std::atomic<int>*> statement_registry[statement_registry_size];

[[noreturn]] void wait_for_the_end() noexcept {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Takes the thread out of the registry when it ends; another thread that ends while a
// STOP waits on the registry stays until the process is gone, so its count is never
// freed under the STOP's eyes. (The STOP's own thread ends its thread locals in exit().)
struct StatementRegistration {
    ~StatementRegistration() {
        for (auto& entry : statement_registry) {
            std::atomic<int>* mine = &statements_open;
            if (entry.compare_exchange_strong(mine, nullptr)) break;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (runtime_closing.load(std::memory_order_relaxed) && !thread_io.stopping) wait_for_the_end();
    }
};

__attribute__((cold, noinline)) void register_statements() noexcept {
    thread_io.statements_registered = true;
    static thread_local StatementRegistration registration;
    (void)registration;
    for (auto& entry : statement_registry) {
        std::atomic<int>* none = nullptr;
        if (entry.compare_exchange_strong(none, &statements_open)) return;
    }
    // A thread past the registry's size is not waited for.
}

inline void statement_begins() noexcept {
    if (!thread_io.statements_registered) [[unlikely]]
        register_statements();
    const int open = statements_open.load(std::memory_order_relaxed);
    statements_open.store(open + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (runtime_closing.load(std::memory_order_relaxed)) [[unlikely]] {
        statements_open.store(open, std::memory_order_release);
        wait_for_the_end();
    }
}
inline void statement_ends() noexcept {
    statements_open.store(statements_open.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

// Marks the bridge's own use of the runtime's units between statements (reading a scratch
// file through its descriptor) as a statement, which a STOP waits for.
class RuntimeSpan {
public:
    RuntimeSpan() noexcept { statement_begins(); }
    ~RuntimeSpan() { statement_ends(); }
    RuntimeSpan(const RuntimeSpan&) = delete;
    RuntimeSpan& operator=(const RuntimeSpan&) = delete;
};

// Before a STOP: no statement begins any more, and those under way end first (within a
// bound, should one wait on this very thread).
void close_the_runtime() noexcept {
    flush_fortran_stdout();  // the runtime's own clean-up comes after the exit handlers
    thread_io.stopping = true;
    runtime_closing.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (auto& entry : statement_registry) {
        const std::atomic<int>* open = entry.load(std::memory_order_acquire);
        if (!open || open == &statements_open) continue;
        while (open->load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
}

namespace {

// A routine that ends the process (STOP, a runtime error, EXIT) leaves what it wrote to
// unit 6 in the runtime's buffer, which the runtime writes out in its clean-up after every
// exit handler: a host's handler that reports the exit and ends the process would lose it.
// Registered at load, after the host's own, so it runs before them. A STOP wrote it out
// before closing the runtime, whose statements then wait for the end. A DLL's handlers run
// at its detach, after the runtime's clean-up: there the write would find unit 6 gone.
#ifndef _WIN32
void flush_fortran_stdout_at_exit() {
    if (!runtime_closing.load(std::memory_order_relaxed)) flush_fortran_stdout();
}
[[maybe_unused]] const bool exit_flush_registered = std::atexit(flush_fortran_stdout_at_exit) == 0;
#endif

}  // namespace

// Hands `take` the bytes of the kept unit's file from offset `from` to its end, without
// moving the runtime's position; returns the offset of the end.
template <class Take>
long long read_kept_file(int unit, long long from, Take&& take) noexcept {
    char chunk[8192];
    for (;;) {
        const long long n = read_at(thread_io.kept_descriptor, chunk, sizeof chunk, from);
        if (n < 0) io::fail_errno(unit, "cannot read back the lines of the Fortran routine's scratch unit", errno);
        take(chunk, static_cast<std::size_t>(n));
        from += n;
        if (n < static_cast<long long>(sizeof chunk)) return from;  // a regular file reads short only at its end
    }
}

// Connects an engine thread's scratch unit for a call. The unit stays connected in the
// runtime from call to call, as the thread's kept unit: a scratch OPEN makes and deletes a
// file each time, which cost the most by far. Connected anew, it starts empty.
void connect_kept_scratch(int unit) noexcept {
    FortranThread& t = thread_io;
    t.kept_written = false;
    if (t.kept_unit == unit && !t.kept_positioned) return;
    RuntimeSpan span;
    BridgeStatements own;
    zeluser_fortran_connect_scratch(&unit);
    // Before the next statement, at which a STOP on another thread may hold this one.
    note_kept_file(unit);
    zeluser_fortran_empty_scratch(&unit);
    t.kept_unit = unit;
    t.kept_positioned = false;
    t.relayed = 0;
    t.kept_descriptor = -1;
    if (reads_back_directly) zeluser_fortran_unit_descriptor(&unit, &t.kept_descriptor);
}

// Hands on what the routine appended to its kept unit in this call: the runtime writes
// out its buffer, the new bytes are read from the file without moving its position, and
// the file is emptied only when it has grown or a record was left open.
void relay_appended(int unit) noexcept {
    FortranThread& t = thread_io;
    // The file is the runtime's: a STOP's clean-up must not close it under the read.
    RuntimeSpan span;
    {
        BridgeStatements own;
        zeluser_fortran_flush_unit(&unit);
    }
    ScratchRecords records(unit);
    t.relayed = read_kept_file(unit, t.relayed, [&](const char* p, std::size_t n) { records.take(p, n); });
    if (records.finish() || t.relayed >= kept_file_limit) {
        BridgeStatements own;
        zeluser_fortran_empty_scratch(&unit);
        t.relayed = 0;
    }
}

// After the routine: its kept unit's lines go to the library's unit of the same number.
// Nothing is asked of the runtime when the routine did not write there.
void drain_kept_scratch(const char* slot) noexcept {
    FortranThread& t = thread_io;
    const int unit = t.kept_unit;
    if (t.kept_positioned) {
        // The routine read, moved, closed or reopened the unit itself: the runtime's own
        // way, from the start of what the file holds.
        BridgeStatements own;
        if (drain_scratch(slot, unit, /*keep=*/true)) {
            t.kept_positioned = false;
            t.relayed = 0;
            if (reads_back_directly) zeluser_fortran_unit_descriptor(&unit, &t.kept_descriptor);
            note_kept_file(unit);  // the routine may have opened it on a new file
        } else {
            t.kept_unit = 0;
        }
    } else if (t.kept_written) {
        if (t.kept_descriptor >= 0) {
            relay_appended(unit);
        } else {
            BridgeStatements own;
            const int keep = 1;
            zeluser_fortran_drain_scratch(&unit, &keep);
        }
    }
    t.kept_written = false;
}

// Before a statement of the routine's own that reads, moves, inquires about or closes
// its kept unit: the file holds what this call wrote and nothing that went before, as
// the routine expects of a unit emptied after every call.
void keep_only_this_call() noexcept {
    FortranThread& t = thread_io;
    if (t.relayed == 0 || t.kept_descriptor < 0) return;
    BridgeStatements own;
    const int unit = t.kept_unit;
    zeluser_fortran_flush_unit(&unit);
    std::string written;
    read_kept_file(unit, t.relayed, [&](const char* p, std::size_t n) { written.append(p, n); });
    zeluser_fortran_empty_scratch(&unit);
    t.relayed = 0;
    for (std::size_t start = 0; start < written.size();) {
        const std::size_t end = written.find('\n', start);
        const bool ended = end != std::string::npos;
        const std::size_t stop = ended ? end : written.size();
        const int length = static_cast<int>(stop - start), flag = ended ? 1 : 0;
        zeluser_fortran_write_record(&unit, written.data() + start, &length, &flag);
        start = ended ? end + 1 : stop;
    }
}

// What a watched statement means, before and after the runtime runs it.
inline void before_write(int unit) noexcept {
    if (unit == 6) {
        ++thread_io.stdout_statements;
        if (io::held_output.foreign_pending == 0) {
            io::held_output.foreign_pending = 1;
#ifdef _WIN32
            __atomic_fetch_add(&zeluser_stdout_pending.threads, 1, __ATOMIC_RELAXED);
            if (!thread_io.stdout_mode_set) {
                thread_io.stdout_mode_set = true;
                stdout_binary_begin();
            }
#endif
        }
    } else if (unit == thread_io.kept_unit && unit != 0 && !thread_io.bridge_io) {
        thread_io.kept_written = true;
    }
}
inline void after_write(int) noexcept {}
inline void before_write_done(int) noexcept {}
inline void after_write_done(int unit) noexcept {
    if (unit == 6) --thread_io.stdout_statements;
}
inline void before_positions(int unit) noexcept {
    if (unit != thread_io.kept_unit || unit == 0 || thread_io.bridge_io) return;
    keep_only_this_call();
    thread_io.kept_positioned = true;
}
inline void after_positions(int) noexcept {}
inline void before_none(int) noexcept {}
inline void after_none(int) noexcept {}

}  // namespace

__attribute__((noinline)) void write_out_before_routine() noexcept {
    flush_thread_output();
    platform_enter();
}

CallScope::CallScope(const char* slot, Units units, int* first, int* second) noexcept
    : slot_(slot), units_(units), outermost_(thread_io.depth++ == 0) {
    // The library's lines so far come before the routine's.
    flush_thread_output();
    if (!outermost_) return;
    thread_io.slot = slot;
    platform_enter();
    if (first) first_ = *first;
    if (second) second_ = *second;
    switch (units_) {
        case Units::none: break;
        case Units::starter:
            connect_named(first_, /*writable=*/false);
            connect_named(second_, /*writable=*/true);
            break;
        case Units::starter_listing: connect_named(first_, /*writable=*/true); break;
        case Units::scratch:
            if (engine_unit(first_))
                connect_kept_scratch(first_);
            else
                zeluser_fortran_connect_scratch(&first_);
            break;
        case Units::window:
            connect_named(first_, /*writable=*/false);
            zeluser_fortran_connect_scratch(&second_);
            break;
    }
}

CallScope::~CallScope() {
    if (outermost_) {
        switch (units_) {
            case Units::none: break;
            case Units::starter:
                disconnect_named(slot_, first_);
                disconnect_named(slot_, second_);
                break;
            case Units::starter_listing: disconnect_named(slot_, first_); break;
            case Units::scratch:
                if (engine_unit(first_))
                    drain_kept_scratch(slot_);
                else
                    drain_scratch(slot_, first_, /*keep=*/false);
                break;
            case Units::window:
                disconnect_named(slot_, first_);
                drain_scratch(slot_, second_, /*keep=*/false);
                break;
        }
    }
    // The routine's lines on unit 6 come before whatever the library writes next.
    if (io::held_output.foreign_pending != 0) flush_fortran_stdout();
    --thread_io.depth;
}

namespace {

// Whether the runtime has `unit` connected to the file the library's unit of that number
// is on: a unit the calling Fortran routine's bridge connected.
bool shared_with_runtime(int unit) noexcept {
    const std::string_view expected = io::connected_file_name(unit);
    if (expected.empty()) return false;
    char name[1024];
    int state = 0, length = 0;
    const int capacity = sizeof name;
    zeluser_fortran_unit_state(&unit, &state, name, &capacity, &length);
    const std::string_view found(name, static_cast<std::size_t>(length));
    return state == named_file && same_file(found, expected);
}

}  // namespace

CppCallScope::CppCallScope(Units units, int* first, int* second) noexcept {
    if (io::held_output.foreign_pending != 0) flush_fortran_stdout();
    if (thread_io.depth == 0) return;  // not called from within a Fortran routine's bridge
    BridgeStatements own;
    // The library's units go on from where the routine's runtime stopped on them.
    auto take = [this](int* unit, bool reading) {
        if (!unit || !shared_with_runtime(*unit)) return;
        long long offset = 0;
        zeluser_fortran_tell(unit, &offset);
        io::move_named_unit(*unit, offset);
        shared_[shared_count_++] = {*unit, reading, offset};
    };
    switch (units) {
        case Units::starter:
            take(first, /*reading=*/true);
            take(second, /*reading=*/false);
            break;
        case Units::starter_listing: take(first, /*reading=*/false); break;
        case Units::scratch:
            // The lines the routine wrote so far come before those of the library's routine.
            if (first && *first == thread_io.kept_unit && *first != 0) drain_kept_scratch(thread_io.slot ? thread_io.slot : "");
            break;
        case Units::none:
        case Units::window: break;
    }
}

CppCallScope::~CppCallScope() {
    io::flush_held_output();
    if (shared_count_ == 0) return;
    // And the routine's runtime goes on from where the library's units stopped.
    BridgeStatements own;
    for (int k = 0; k < shared_count_; ++k) {
        const Shared& s = shared_[k];
        bool wrote = false;
        const long long offset = io::named_unit_position(s.unit, wrote);
        if (offset < 0) continue;
        if (s.reading && offset != s.offset)
            zeluser_fortran_seek_record(&s.unit, &offset);
        else if (!s.reading && wrote)
            zeluser_fortran_reopen_at_end(&s.unit);
    }
}

}  // namespace zeluser::fortran

// The watch: each statement of the list passes here on its way to the runtime. The
// runtime's parameters of every statement begin with its flags and its unit number.
namespace {
struct StatementCommon {
    int flags;
    int unit;
};
}  // namespace

extern "C" {
#define ZELUSER_FORTRAN_begins_ zeluser::fortran::statement_begins();
#define ZELUSER_FORTRAN_ends_
#define ZELUSER_FORTRAN_whole_ zeluser::fortran::statement_begins();
#define ZELUSER_FORTRAN_AFTER_begins_
#define ZELUSER_FORTRAN_AFTER_ends_ zeluser::fortran::statement_ends();
#define ZELUSER_FORTRAN_AFTER_whole_ zeluser::fortran::statement_ends();
#define ZELUSER_FORTRAN_STATEMENT(name, span, what)                              \
    void __real__gfortran_##name(StatementCommon*);                              \
    void __wrap__gfortran_##name(StatementCommon* statement) {                   \
        const int unit = statement->unit;                                        \
        ZELUSER_FORTRAN_##span##_                                                \
        zeluser::fortran::before_##what(unit);                                   \
        __real__gfortran_##name(statement);                                      \
        zeluser::fortran::after_##what(unit);                                    \
        ZELUSER_FORTRAN_AFTER_##span##_                                          \
    }
#define ZELUSER_FORTRAN_STOP(name, parameters, arguments) \
    [[noreturn]] void __real__gfortran_##name parameters; \
    [[noreturn]] void __wrap__gfortran_##name parameters {  \
        zeluser::fortran::close_the_runtime();            \
        __real__gfortran_##name arguments;                \
    }
#include "frame/fortran/fortran_statements.def"
#undef ZELUSER_FORTRAN_STATEMENT
#undef ZELUSER_FORTRAN_STOP
}
