// Unit I/O: numbered units connected to named files or to scratch storage. The table of
// units and its locking rule: unit_table.hpp; the two kinds of unit: named_unit.hpp and
// scratch_unit.hpp.
#pragma once
#include <cstddef>
#include <string_view>

#include "frame/io/named_unit.hpp"
#include "frame/io/scratch_unit.hpp"

namespace zeluser::io {

inline constexpr int engine_scratch_base = 310000;
// The highest thread index whose engine scratch unit, 310000 plus the index, is an int.
inline constexpr int engine_thread_index_limit = 2147483647 - engine_scratch_base;

// Ends the process: the thread index has no engine scratch unit; names it and the limit.
[[noreturn]] void fail_thread_index(int thread_index) noexcept;

// The engine scratch unit of a thread index.
inline int engine_scratch_unit(int thread_index) noexcept {
    if (thread_index < 0 || thread_index > engine_thread_index_limit) fail_thread_index(thread_index);
    return engine_scratch_base + thread_index;
}

// Connects a unit to a named file, formatted and sequential. A read-only file must exist;
// a read-write file is created when missing and opened at its start without emptying it:
// the first record written replaces everything from there on. Failure is fatal.
void open_file(int unit, std::string_view name, Access access) noexcept;

// Connects a unit to an anonymous scratch file, held in memory until it grows large.
void open_scratch(int unit) noexcept;

// Disconnects a unit; a named file is kept, a scratch file is deleted.
void close_unit(int unit) noexcept;

// The name of the file a unit is connected to; empty for a scratch or unconnected unit.
std::string_view connected_file_name(int unit) noexcept;

// Positions a unit at its first record.
void rewind_unit(int unit) noexcept;

// A named unit that another runtime reads or writes too (a Fortran routine's): positions
// it at the byte offset where that runtime's next record starts, and tells where the
// unit's own next record starts, after what it wrote since (`wrote`), whose end is the
// file's end. Neither touches a unit not connected to a named file.
void move_named_unit(int unit, long long offset) noexcept;
long long named_unit_position(int unit, bool& wrote) noexcept;

// Record I/O; unit 6 is standard output.
void write_unit(int unit, const char* text, std::size_t size) noexcept;
bool read_unit(int unit, std::string_view& record) noexcept;

// Ends the record last read at `column`, a carriage return that a formatted read reached:
// the unit's next record starts right after it (unless only the line end follows).
void end_record_at(int unit, std::size_t column) noexcept;

// How the record last read ended (record_reader.hpp).
RecordEnd record_end(int unit) noexcept;

// Ends the process after an I/O failure: writes what this thread holds for standard
// output, then a message naming the unit, its file and the reason, and exits with 2.
[[noreturn]] void fail(int unit, std::string_view reason) noexcept;
// The same with the reason "what: " and the system's text for an errno value.
[[noreturn]] void fail_errno(int unit, const char* what, int error) noexcept;

}  // namespace zeluser::io
