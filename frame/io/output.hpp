// Standard output of the library: whole records, held per thread while an entry point
// runs and written out before any host service is called and before the entry point
// returns, so the host's own output and the library's never mix inside a line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
#ifdef _WIN32
// Number of threads that hold unwritten standard output, which the service thunks read to
// decide whether to flush before they jump to the host. Only on Windows: thread locals
// there are reached through a call of __emutls_get_address, which a thunk that pushes
// nothing cannot make; ELF thunks read the calling thread's held_output.size instead.
// Alone on its cache line: every thunk call reads it, the threads that print write it.
struct alignas(64) ZeluserPendingCount {
    int threads;
};
extern ZeluserPendingCount zeluser_stdout_pending;
#endif
// Writes out the calling thread's held standard output, then calls the hook, if set: a
// Fortran runtime's unit 6 holds output of its own (frame/fortran/fortran_bridge.cpp).
void zeluser_flush_thread_output(void) noexcept;
extern void (*zeluser_stdout_flush_hook)(void);
// Writes the record "read" (the slot-67 service entry point).
void zeluser_write_read_record(void) noexcept;
}

namespace zeluser::io {

// The end of every text line the library writes for the host to read: standard output,
// standard error and the records of named files. Windows programs, and a Fortran runtime
// there, end their lines with CR LF. Scratch units keep LF: nobody else sees them, and
// their lines reach the host by length.
#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

// The calling thread's held standard output. Entry points touch it on every call, so on
// ELF it uses the initial-exec TLS model: one %fs-relative access instead of a call of
// __tls_get_addr through the PLT, which cost more than a whole empty dispatch.
struct HeldOutput {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    int depth = 0;
    // Set while a runtime of the thread's routines holds standard output of its own (a
    // Fortran WRITE to unit 6 not yet flushed): the service thunks write out before they
    // jump, and the outermost scope before it returns.
    int foreign_pending = 0;
    // The outermost EntryScope, where it lies on the stack; null while depth is 0.
    const void* outermost = nullptr;
};
// The ELF service thunks read held_output.size under the name zeluser_held_output, at
// offset 8, so that a thread that holds nothing shares no written cache line with one
// that does.
#if defined(__ELF__)
#define ZELUSER_TLS_MODEL __attribute__((tls_model("initial-exec")))
#define ZELUSER_HELD_OUTPUT_ATTRIBUTES __asm__("zeluser_held_output") ZELUSER_TLS_MODEL
#else
#define ZELUSER_TLS_MODEL
#define ZELUSER_HELD_OUTPUT_ATTRIBUTES
#endif
extern constinit thread_local HeldOutput held_output ZELUSER_HELD_OUTPUT_ATTRIBUTES;
static_assert(offsetof(HeldOutput, size) == 8, "frame/link/service_thunks.S reads the size at offset 8");
static_assert(offsetof(HeldOutput, foreign_pending) == 28, "frame/link/service_thunks.S reads foreign_pending at offset 28");

// Writes out what the calling thread holds (nothing when it holds nothing).
void flush_held_output() noexcept;

// Writes out the held standard output of every thread, with neither lock nor allocation:
// the crash report calls it from a signal handler.
void write_every_held_output() noexcept;

// Appends one record to standard output (the line end is added here).
void stdout_record(const char* text, std::size_t size) noexcept;

// Writes raw bytes to the process's standard error, unbuffered.
void stderr_write(const char* text, std::size_t size) noexcept;

// Marks the time an exported entry point runs on this thread: output is held until the
// outermost scope ends.
class EntryScope {
public:
    EntryScope() noexcept {
        // A host whose stop service leaves by longjmp leaves the depth up. A scope at or
        // above the outermost one on the stack cannot be nested in it: the depth is stale.
        // One comparison tells both that and a first scope, as outermost is null then.
        const auto here = reinterpret_cast<std::uintptr_t>(this);
        if (here >= reinterpret_cast<std::uintptr_t>(held_output.outermost)) {
            held_output.depth = 1;
            held_output.outermost = this;
        } else {
            ++held_output.depth;
        }
    }
    ~EntryScope() {
        if (--held_output.depth != 0) return;
        held_output.outermost = nullptr;
        if ((held_output.size | static_cast<std::size_t>(held_output.foreign_pending)) != 0) zeluser_flush_thread_output();
    }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;
};

}  // namespace zeluser::io
