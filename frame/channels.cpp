/*
 * Builds the starter's file names, keeps the SI and SO units open for the life of a StarterFiles
 * object, and copies a unit's records one by one to the host's line writer.
 */
#include "frame/channels.hpp"

#include <cstring>
#include <string_view>

#include "frame/text.hpp"

namespace zeluser::channel {

std::string starter_file_name(const char* prefix, int file_number, const char* root, int root_length) {
    std::string name = prefix;
    if (root_length > 0) name.append(root, static_cast<std::size_t>(root_length));
    name += '_';
    if (file_number >= 0 && file_number <= 9999) {
        char digits[5];
        // Filled from the last digit back, so zeros pad the front: 37 gives 0037.
        for (int k = 3, n = file_number; k >= 0; --k, n /= 10) digits[k] = static_cast<char>('0' + n % 10);
        name.append(digits, 4);
    } else {
        name += "****";
    }
    name += ".scr";
    // The cut can fall inside the root and leave blanks at the end, so the trimming has to come
    // after it.
    if (name.size() > name_capacity) name.resize(name_capacity);
    name.resize(without_trailing_blanks(name).size());
    return name;
}

StarterFiles::StarterFiles(int file_number, const char* root, int root_length, bool with_si) noexcept
    : with_si_(with_si) {
    if (with_si_) io::open_file(si_unit, starter_file_name("SI", file_number, root, root_length), io::Access::read_only);
    io::open_file(so_unit, starter_file_name("SO", file_number, root, root_length), io::Access::read_write);
}

StarterFiles::~StarterFiles() {
    if (with_si_) io::close_unit(si_unit);
    io::close_unit(so_unit);
}

void relay(int unit) noexcept {
    io::rewind_unit(unit);
    char line[relay_line_capacity];
    std::string_view record;
    while (io::read_unit(unit, record)) {
        std::size_t n = record.size() < sizeof line ? record.size() : sizeof line;
        std::memcpy(line, record.data(), n);
        // The buffer serves every record, so the blanks also wipe what a longer earlier one left;
        // a record over 500 characters is cut.
        std::memset(line + n, ' ', sizeof line - n);
        // The length leaves out trailing blanks, so a blank record is passed on with 0.
        int length = static_cast<int>(without_trailing_blanks(std::string_view(line, n)).size());
        host_write_line_(line, &length, relay_line_capacity);
    }
}

void relay_and_close(int unit) noexcept {
    relay(unit);
    io::close_unit(unit);
}

}  // namespace zeluser::channel
