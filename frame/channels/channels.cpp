#include "frame/channels/channels.hpp"

#include <cstring>
#include <string_view>

#include "frame/io/unit_table.hpp"
#include "frame/channels/text.hpp"

namespace zeluser::channel {

std::string starter_file_name(const char* prefix, int file_number, const char* root, int root_length) {
    std::string name = prefix;
    if (root_length > 0) name.append(root, static_cast<std::size_t>(root_length));
    name += '_';
    if (file_number >= 0 && file_number <= 9999) {
        char digits[5];
        for (int k = 3, n = file_number; k >= 0; --k, n /= 10) digits[k] = static_cast<char>('0' + n % 10);
        name.append(digits, 4);
    } else {
        name += "****";
    }
    name += ".scr";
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

namespace {

// Hands one record to host_write_line as the 500-character relay line.
void relay_record(std::string_view record) noexcept {
    char line[relay_line_capacity];
    std::size_t n = record.size() < sizeof line ? record.size() : sizeof line;
    std::memcpy(line, record.data(), n);
    std::memset(line + n, ' ', sizeof line - n);
    int length = static_cast<int>(without_trailing_blanks(std::string_view(line, n)).size());
    host_write_line_(line, &length, relay_line_capacity);
}

}  // namespace

void relay(int unit) noexcept {
    io::rewind_unit(unit);
    std::string_view record;
    while (io::read_unit(unit, record)) relay_record(record);
}

void relay_and_close(int unit) noexcept {
    // The engine's every call: its scratch unit, found once for the rewind, the reads and
    // the close. Any other unit, or one the routine closed or reconnected, takes the
    // general way and its errors.
    io::Unit* u = io::find_unit(unit);
    if (!u || u->kind != io::Kind::scratch) {
        relay(unit);
        io::close_unit(unit);
        return;
    }
    u->scratch.rewind();
    std::string_view record;
    while (u->scratch.read(unit, record)) relay_record(record);
    u->scratch.close();
    io::release_unit(*u);
}

}  // namespace zeluser::channel
