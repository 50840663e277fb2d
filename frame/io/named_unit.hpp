// A unit connected to a named file, formatted and sequential: the SI and SO files of the
// starter, the input file of the user window.
#pragma once
#include <cstddef>
#include <string_view>

#include "frame/io/os_file.hpp"
#include "frame/io/record_reader.hpp"

namespace zeluser::io {

enum class Access { read_only, read_write };

// The longest record a unit reads from a named file. Far above any real input line; it
// keeps a file of one endless line (a link to /dev/zero) from taking all memory.
inline constexpr std::size_t record_cap = 1u << 20;

// Trivially destructible; the buffers stay with the entry from one connection to the next.
struct NamedUnit {
    void open(int unit, const char* name, Access access) noexcept;
    void write(int unit, const char* text, std::size_t n) noexcept;
    bool read(int unit, std::string_view& record) noexcept;
    void rewind(int unit) noexcept;
    void close(int unit) noexcept;
    // Another runtime reads or writes the same file (a Fortran routine's): the library's
    // unit goes on from where that one stopped, and hands back where it stopped itself.
    void move_to(int unit, Offset offset) noexcept;
    Offset end_position(int unit, bool& wrote) noexcept;

    OsFile file;
    Access access = Access::read_only;
    RecordReader reader;
    Offset read_offset = 0;  // where the next record read starts
    Offset record_start = 0;  // where the record last read starts
    RecordEnd last_end = RecordEnd::line_end;  // how the record last read ended

    // Writing. The records are gathered in `out` and reach the file in pieces; until the
    // first byte that differs from the file's old contents the file is left as it was.
    bool writing = false;
    bool matching = false;  // the file still holds its old bytes, equal to those written
    Offset old_size = 0;
    Offset out_at = 0;      // the file offset of out[0]
    char* out = nullptr;
    std::size_t out_size = 0;
    std::size_t out_capacity = 0;

private:
    void put_out(int unit, bool last) noexcept;
};

}  // namespace zeluser::io
