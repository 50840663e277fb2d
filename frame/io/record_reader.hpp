// Reads the records of a file one by one through a read-ahead buffer of its own. A record
// may hold any byte but LF, NUL included; it is handed out in place where it lies within
// the buffer, and assembled otherwise.
#pragma once
#include <cstddef>
#include <string_view>

#include "frame/io/os_file.hpp"

namespace zeluser::io {

// How a record read ended: at a line end, at the end of the file, or at a carriage return
// that the end of the file follows (the record does not hold that CR).
enum class RecordEnd : unsigned char { line_end, file_end, cr_then_file_end };

// Trivially destructible; release() gives its memory back.
struct RecordReader {
    enum class Result { record, end_of_file, too_long, error };

    // Reads the record that starts at `at`; `consumed` is its size with its LF, `error` an
    // errno value when the result is `error`. A record of more than `cap` bytes is `too_long`.
    Result read(OsFile& file, Offset at, std::size_t cap, std::string_view& record, std::size_t& consumed,
                int& error) noexcept;
    // Forgets what was read ahead: the file was written.
    void invalidate() noexcept {
        ahead_size = 0;
        known_end = -1;
    }
    void release() noexcept;

    char* ahead = nullptr;
    std::size_t ahead_size = 0;
    Offset ahead_at = 0;
    Offset known_end = -1;  // the file's end, where a read came back short
    char* line = nullptr;
    std::size_t line_capacity = 0;
};

}  // namespace zeluser::io
