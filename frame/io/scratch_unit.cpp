#include "frame/io/scratch_unit.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/io/units.hpp"

namespace zeluser::io {

void ScratchUnit::move_to_file(int unit) noexcept {
    if (int error = spill.open_temporary())
        fail_errno(unit, "cannot create a temporary file for the scratch unit", error);
    if (int error = size > 0 ? spill.write_at(0, memory, size) : 0)
        fail_errno(unit, "cannot write the scratch unit's temporary file", error);
}

void ScratchUnit::write(int unit, const char* text, std::size_t n) noexcept {
    // A record written after a rewind or a read replaces everything from there on.
    size = position;
    const std::size_t needed = size + n + 1;
    if (!spill.is_open() && needed > capacity) {
        if (needed > scratch_memory_limit) {
            move_to_file(unit);
        } else {
            std::size_t cap = capacity ? capacity : 4096;
            while (cap < needed) cap *= 2;
            if (char* grown = static_cast<char*>(std::realloc(memory, cap))) {
                memory = grown;
                capacity = cap;
            } else {
                move_to_file(unit);
            }
        }
    }
    if (spill.is_open()) {
        reader.invalidate();
        int error = spill.write_at(static_cast<Offset>(size), text, n);
        if (!error) error = spill.write_at(static_cast<Offset>(size + n), "\n", 1);
        if (error) fail_errno(unit, "cannot write the scratch unit's temporary file", error);
    } else {
        std::memcpy(memory + size, text, n);
        memory[size + n] = '\n';
    }
    size += n + 1;
    position = size;
}

bool ScratchUnit::read_spill(int unit, std::string_view& record) noexcept {
    // Read back exactly as from memory: every record was written with its LF.
    std::size_t consumed = 0;
    int error = 0;
    switch (reader.read(spill, static_cast<Offset>(position), std::numeric_limits<std::size_t>::max(), record,
                        consumed, error)) {
        case RecordReader::Result::record: position += consumed; return true;
        case RecordReader::Result::end_of_file: return false;
        default: fail_errno(unit, "cannot read the scratch unit's temporary file", error);
    }
}

void ScratchUnit::give_back() noexcept {
    if (spill.is_open()) {
        spill.close();
        reader.release();
    }
    // One large call must not keep its memory for the rest of the run on every thread
    // index; a small buffer stays, so the common call allocates nothing.
    if (capacity > scratch_kept_capacity) {
        if (char* kept = static_cast<char*>(std::realloc(memory, scratch_kept_capacity))) {
            memory = kept;
            capacity = scratch_kept_capacity;
        }
    }
}

}  // namespace zeluser::io
