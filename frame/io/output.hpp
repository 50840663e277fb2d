// Standard output of the library: whole records, held per thread while an entry point
// runs and written out before any host service is called and before the entry point
// returns, so the host's own output and the library's never mix inside a line.
#pragma once
#include <cstddef>

extern "C" {
// Number of threads that hold unwritten standard output. The service thunks read it to
// decide whether to flush before they jump to the host.
extern int zeluser_stdout_pending;
// Writes out the calling thread's held standard output.
void zeluser_flush_thread_output(void) noexcept;
// Writes the record "read" (the slot-67 service entry point).
void zeluser_write_read_record(void) noexcept;
}

namespace zeluser::io {

// Appends one record to standard output (the line end is added here).
void stdout_record(const char* text, std::size_t size) noexcept;

// Writes raw bytes to the process's standard error, unbuffered.
void stderr_write(const char* text, std::size_t size) noexcept;

// Marks the time an exported entry point runs on this thread: output is held until the
// outermost scope ends.
class EntryScope {
public:
    EntryScope() noexcept;
    ~EntryScope();
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;
};

}  // namespace zeluser::io
