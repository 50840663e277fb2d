// The unit table: numbered units connected to named files or to scratch storage.
// Units 310000..311025 (the engine scratch units of thread indices 0..1025) sit in a table
// of their own indexed by number, so an engine thread finds its unit without a lock;
// every other unit is kept in a small table under a mutex.
#pragma once
#include <cstddef>
#include <string_view>

namespace zeluser::io {

inline constexpr int engine_scratch_base = 310000;

enum class Access { read_only, read_write };

// Connects a unit to a named file, formatted and sequential. A read-only file must exist;
// a read-write file is created when missing and opened at its start without emptying it:
// the first record written replaces everything from there on. Failure is fatal.
void open_file(int unit, std::string_view name, Access access) noexcept;

// Connects a unit to an anonymous scratch file, held in memory until it grows large.
void open_scratch(int unit) noexcept;

// Disconnects a unit; a named file is kept, a scratch file is deleted.
void close_unit(int unit) noexcept;

// Positions a unit at its first record.
void rewind_unit(int unit) noexcept;

// Record I/O; unit 6 is standard output.
void write_unit(int unit, const char* text, std::size_t size) noexcept;
bool read_unit(int unit, std::string_view& record) noexcept;

// Ends the record last read at `column`, a carriage return that a formatted read reached:
// the unit's next record starts right after it (unless only the line end follows).
void end_record_at(int unit, std::size_t column) noexcept;

// How the record last read ended: at a line end, at the end of the file, or at a carriage
// return that the end of the file follows (the record does not hold that CR).
enum class RecordEnd : unsigned char { line_end, file_end, cr_then_file_end };
RecordEnd record_end(int unit) noexcept;

// Ends the process after an I/O failure: writes what this thread holds for standard
// output, then a message naming the unit, its file and the reason, and exits with 2.
[[noreturn]] void fail(int unit, std::string_view reason) noexcept;

// Scratch spill threshold in bytes: past it a scratch unit moves to a temporary file.
inline constexpr std::size_t scratch_memory_limit = 16u << 20;

}  // namespace zeluser::io
