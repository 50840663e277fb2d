#include "frame/fortran_bridge.hpp"

#include <string>
#include <string_view>

#include "frame/io/output.hpp"
#include "frame/io/units.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <mutex>
#endif

// frame/fortran_units.f90
extern "C" {
void zeluser_fortran_connect(const int* unit, const char* name, const int* length, const int* writable);
void zeluser_fortran_connect_scratch(const int* unit);
void zeluser_fortran_unit_state(const int* unit, int* state, char* name, const int* capacity, int* length);
void zeluser_fortran_drain_scratch(const int* unit, const int* keep);
void zeluser_fortran_disconnect(const int* unit);
void zeluser_fortran_flush_stdout();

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

// Initial-exec on ELF, as held_output: a thread local of a shared library is otherwise
// reached through a call of __tls_get_addr on each Fortran routine's call.
constinit thread_local int depth ZELUSER_TLS_MODEL = 0;

#ifdef _WIN32
// Ending the process. A routine that ends it (STOP, ERROR STOP, a runtime error) calls
// exit(), and the runtime linked into this DLL would write out its buffers only when the
// DLL is detached, after exit() is done, when they are lost. A handler in the C runtime's
// own exit list (msvcrt's atexit; the DLL's atexit is a list of the DLL's) writes them
// first, through the runtime's own clean-up, which closes every unit without waiting for
// a unit's lock: the statement that failed still holds its unit's.
extern "C" void _gfortrani_close_units(void);
void close_units_at_exit() {
    io::flush_held_output();
    _gfortrani_close_units();
}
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
// each LF would gain a second CR. Binary while any Fortran routine runs, the host's mode
// again afterwards; the first thread in and the last one out switch it.
std::mutex stdout_mode_mutex;
int routines_running = 0;
int host_stdout_mode = _O_BINARY;

void platform_enter() noexcept {
    register_exit_handler();
    std::lock_guard<std::mutex> lock(stdout_mode_mutex);
    if (routines_running++ == 0) host_stdout_mode = _setmode(1, _O_BINARY);
}
void platform_leave() noexcept {
    std::lock_guard<std::mutex> lock(stdout_mode_mutex);
    if (--routines_running == 0 && host_stdout_mode != -1 && host_stdout_mode != _O_BINARY)
        _setmode(1, host_stdout_mode);
}
#else
// On ELF the runtime is a shared library of its own, whose clean-up runs within exit().
void platform_enter() noexcept {}
void platform_leave() noexcept {}
#endif

enum State { not_connected = 0, scratch_file = 1, named_file = 2 };

void say(const std::string& text) noexcept {
    std::string line = "zeluser: " + text;
    line += io::line_end;
    io::stderr_write(line.data(), line.size());
}

// Connects `unit` in the runtime to the file the library's unit of that number is on.
void connect_named(int unit, bool writable) noexcept {
    const std::string_view name = io::connected_file_name(unit);
    if (name.empty()) return;  // the entry point connected nothing there
    const int length = static_cast<int>(name.size()), flag = writable ? 1 : 0;
    zeluser_fortran_connect(&unit, name.data(), &length, &flag);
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
    // The runtime may name the file with its directory; compare the ends.
    if (state != named_file || found.size() < expected.size() ||
        found.substr(found.size() - expected.size()) != expected)
        say(std::string(slot) + " connected unit " + std::to_string(unit) + " to " +
            (state == named_file ? "'" + std::string(found) + "'" : std::string("a scratch file")) +
            " in place of '" + std::string(expected) + "'");
    zeluser_fortran_disconnect(&unit);
}

// Moves what the routine wrote on a scratch unit into the library's unit of that number.
// An engine thread's unit stays connected in the runtime, emptied, for its next call: a
// scratch OPEN makes and deletes a file each time, which cost the most by far.
void drain_scratch(const char* slot, int unit, bool keep) noexcept {
    char name[1024];
    int state = 0, length = 0;
    const int capacity = sizeof name;
    zeluser_fortran_unit_state(&unit, &state, name, &capacity, &length);
    if (state == scratch_file) {
        const int flag = keep ? 1 : 0;
        zeluser_fortran_drain_scratch(&unit, &flag);
        return;
    }
    if (state == not_connected) {
        say(std::string(slot) + " closed its scratch unit " + std::to_string(unit) + ": the lines written there are lost");
        return;
    }
    say(std::string(slot) + " connected its scratch unit " + std::to_string(unit) + " to '" +
        std::string(name, static_cast<std::size_t>(length)) + "': nothing of it is relayed");
    zeluser_fortran_disconnect(&unit);
}

bool engine_unit(int unit) noexcept {
    return unit >= io::engine_scratch_base && unit < io::engine_scratch_base + 1026;
}

}  // namespace

CallScope::CallScope(const char* slot, Units units, int* first, int* second) noexcept
    : slot_(slot), units_(units), outermost_(depth++ == 0) {
    // The library's lines so far come before the routine's; while it runs, a host service
    // writes out the runtime's unit 6 too before the host gets control.
    __atomic_store_n(&zeluser_stdout_flush_hook, &zeluser_fortran_flush_stdout, __ATOMIC_RELAXED);
    zeluser_flush_thread_output();
    io::foreign_output_begin();
    if (!outermost_) return;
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
        case Units::scratch: zeluser_fortran_connect_scratch(&first_); break;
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
            case Units::scratch: drain_scratch(slot_, first_, engine_unit(first_)); break;
            case Units::window:
                disconnect_named(slot_, first_);
                drain_scratch(slot_, second_, /*keep=*/false);
                break;
        }
    }
    zeluser_fortran_flush_stdout();
    if (outermost_) platform_leave();
    io::foreign_output_end();
    --depth;
}

CppCallScope::CppCallScope() noexcept { zeluser_fortran_flush_stdout(); }

CppCallScope::~CppCallScope() { io::flush_held_output(); }

}  // namespace zeluser::fortran
