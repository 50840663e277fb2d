// A file of the operating system, reached by descriptor with 64-bit offsets: the named files
// and the scratch spill files of the unit table. Every call returns 0 or an errno value.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zeluser::io {

using Offset = std::int64_t;

// Trivially destructible, so that the unit table needs no destructor at exit.
class OsFile {
public:
    bool is_open() const noexcept { return fd_plus_one_ != 0; }

    int open_read(const char* name) noexcept;
    // Opens for reading and writing; a missing file is created.
    int open_update(const char* name) noexcept;
    // An anonymous temporary file, deleted when closed or when the process ends.
    int open_temporary() noexcept;
    // Waits until no other process holds the file through open_update, then holds it
    // until close, so two writers of one name take turns.
    int lock() noexcept;

    int read_at(Offset at, char* data, std::size_t size, std::size_t& got) noexcept;
    int write_at(Offset at, const char* data, std::size_t size) noexcept;
    int size(Offset& size) noexcept;
    int truncate(Offset size) noexcept;
    int close() noexcept;

private:
    // The descriptor plus one: zero when closed, so a table of closed files is all zero bytes.
    int fd_plus_one_ = 0;
    int fd() const noexcept { return fd_plus_one_ - 1; }
    int set(int fd) noexcept;
};

}  // namespace zeluser::io
