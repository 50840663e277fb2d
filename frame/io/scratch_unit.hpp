// A scratch unit: formatted records held in memory until they pass scratch_memory_limit,
// then in an anonymous temporary file. Lines end in LF: nobody else sees them, and their
// lines reach the host by length.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

#include "frame/io/os_file.hpp"
#include "frame/io/record_reader.hpp"

namespace zeluser::io {

// Scratch spill threshold in bytes: past it a scratch unit moves to a temporary file.
inline constexpr std::size_t scratch_memory_limit = 16u << 20;
// Memory a closed scratch unit keeps for its next connection; the rest goes back at close.
inline constexpr std::size_t scratch_kept_capacity = 64u << 10;

// Trivially destructible and all zero when unused, so the table of the engine's units needs
// neither a constructor nor a destructor. `size` and `position` count bytes in either place.
struct ScratchUnit {
    void open() noexcept { size = position = 0; }
    void write(int unit, const char* text, std::size_t n) noexcept;
    // Inline for records in memory, the engine relay's every call.
    bool read(int unit, std::string_view& record) noexcept {
        if (position >= size) return false;
        record_start = position;
        if (spill.is_open()) return read_spill(unit, record);
        const char* start = memory + position;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', size - position));
        const std::size_t n = static_cast<std::size_t>(end - start);
        record = std::string_view(start, n);
        position += n + 1;
        return true;
    }
    void rewind() noexcept { position = 0; }
    void close() noexcept {
        if (spill.is_open() || capacity > scratch_kept_capacity) give_back();
        size = position = 0;
    }

    char* memory = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::size_t position = 0;
    std::size_t record_start = 0;  // where the record last read starts
    OsFile spill;
    RecordReader reader;  // of the spill file

private:
    void move_to_file(int unit) noexcept;
    bool read_spill(int unit, std::string_view& record) noexcept;
    // Closes the spill file and gives back the memory past scratch_kept_capacity.
    void give_back() noexcept;
};

}  // namespace zeluser::io
