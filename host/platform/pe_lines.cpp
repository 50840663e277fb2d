#include "platform/pe_lines.hpp"

#include <algorithm>
#include <vector>

namespace zelhost::platform {

namespace {

// Little-endian reads that never step past the end: a short read sets `ok` false and gives 0.
struct Cursor {
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    bool ok = true;

    Cursor() = default;
    explicit Cursor(std::string_view bytes)
        : at(reinterpret_cast<const unsigned char*>(bytes.data())), end(at + bytes.size()) {}

    std::size_t left() const { return ok ? static_cast<std::size_t>(end - at) : 0; }
    bool skip(std::uint64_t n) {
        if (!ok || n > left()) return ok = false;
        at += n;
        return true;
    }
    std::uint64_t fixed(int n) {
        if (!ok || static_cast<std::size_t>(n) > left()) return ok = false, 0;
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k) v |= std::uint64_t(at[k]) << (8 * k);
        at += n;
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(fixed(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
    std::uint64_t u64() { return fixed(8); }
    std::uint64_t uleb() {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (!ok || at == end) return ok = false, 0;
            unsigned char b = *at++;
            if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
    }
    std::int64_t sleb() {
        std::uint64_t v = 0;
        int shift = 0;
        for (;; shift += 7) {
            if (!ok || at == end) return ok = false, 0;
            unsigned char b = *at++;
            if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        shift += 7;
        if (shift < 64 && (at[-1] & 0x40)) v |= ~std::uint64_t(0) << shift;
        return static_cast<std::int64_t>(v);
    }
    std::string_view cstr() {
        if (!ok) return {};
        const unsigned char* from = at;
        while (at != end && *at) ++at;
        if (at == end) return ok = false, std::string_view{};
        std::string_view s(reinterpret_cast<const char*>(from), static_cast<std::size_t>(at - from));
        ++at;
        return s;
    }
};

// The NUL-ended string at `offset` in a string section; false when it is not all there.
bool string_at(std::string_view section, std::uint64_t offset, std::string_view& out) {
    if (offset >= section.size()) return false;
    Cursor c(section.substr(offset));
    out = c.cstr();
    return c.ok;
}

struct Sections {
    std::uint64_t image_base = 0;
    std::string_view line, line_str, str;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> code;  // executable sections: start and end offsets
};

// The image base and the debug sections of a PE file; the long section names of the GNU
// tool chain ("/4") are offsets into the COFF string table.
bool read_sections(std::string_view image, Sections& out) {
    Cursor c(image);
    if (c.u16() != 0x5a4d || !c.skip(0x3a)) return false;
    std::uint32_t pe = c.u32();
    if (!c.ok || pe > image.size()) return false;
    c = Cursor(image.substr(pe));
    if (c.u32() != 0x00004550) return false;
    c.u16();  // machine
    std::uint16_t sections = c.u16();
    c.u32();  // time stamp
    std::uint32_t symbols_at = c.u32(), symbols = c.u32();
    std::uint16_t optional_size = c.u16();
    c.u16();  // characteristics
    Cursor optional = c;
    if (!c.skip(optional_size)) return false;
    std::uint16_t magic = optional.u16();
    if (magic == 0x20b) {
        optional.skip(22);
        out.image_base = optional.u64();
    } else if (magic == 0x10b) {
        optional.skip(26);
        out.image_base = optional.u32();
    } else {
        return false;
    }
    if (!optional.ok) return false;
    std::string_view strings;
    std::uint64_t strings_at = std::uint64_t(symbols_at) + std::uint64_t(symbols) * 18;
    if (symbols_at != 0 && strings_at < image.size()) strings = image.substr(strings_at);
    for (int k = 0; k < sections; ++k) {
        Cursor header = c;
        if (!c.skip(40)) return false;
        std::string_view raw_name(reinterpret_cast<const char*>(header.at), 8);
        raw_name = raw_name.substr(0, raw_name.find('\0'));
        header.skip(8);
        std::uint32_t virtual_size = header.u32(), virtual_at = header.u32();
        std::uint32_t raw_size = header.u32(), raw_at = header.u32();
        header.skip(12);
        if (header.u32() & 0x20000000u) out.code.emplace_back(virtual_at, std::uint64_t(virtual_at) + virtual_size);
        std::string_view name = raw_name;
        if (!raw_name.empty() && raw_name[0] == '/') {
            std::uint64_t offset = 0;
            for (char d : raw_name.substr(1)) {
                if (d < '0' || d > '9') return false;
                offset = offset * 10 + static_cast<std::uint64_t>(d - '0');
            }
            if (!string_at(strings, offset, name)) continue;
        }
        if (raw_at > image.size()) continue;
        // The raw data is file-aligned: a debug section may end in padding, which the
        // readers stop at.
        std::string_view data = image.substr(raw_at, raw_size);
        if (name == ".debug_line") out.line = data;
        else if (name == ".debug_line_str") out.line_str = data;
        else if (name == ".debug_str") out.str = data;
    }
    return true;
}

enum : std::uint64_t {
    form_block = 0x09, form_block1 = 0x0a, form_data1 = 0x0b, form_data2 = 0x05, form_data4 = 0x06,
    form_data8 = 0x07, form_data16 = 0x1e, form_string = 0x08, form_strp = 0x0e, form_line_strp = 0x1f,
    form_udata = 0x0f, form_sdata = 0x0d, form_block2 = 0x03, form_block4 = 0x04, form_strx = 0x1a,
    form_strx1 = 0x25, form_strx2 = 0x26, form_strx3 = 0x27, form_strx4 = 0x28,
};
enum : std::uint64_t { content_path = 1, content_directory = 2 };

// One value of a directory or file entry (DWARF 5): strings as text, numbers as numbers.
struct Value {
    std::string_view text;
    std::uint64_t number = 0;
};

bool read_form(Cursor& c, std::uint64_t form, bool wide, const Sections& s, Value& v) {
    switch (form) {
        case form_string: v.text = c.cstr(); break;
        case form_line_strp:
            if (!string_at(s.line_str, wide ? c.u64() : c.u32(), v.text)) return false;
            break;
        case form_strp:
            if (!string_at(s.str, wide ? c.u64() : c.u32(), v.text)) return false;
            break;
        case form_udata: v.number = c.uleb(); break;
        case form_sdata: v.number = static_cast<std::uint64_t>(c.sleb()); break;
        case form_data1: case form_strx1: v.number = c.u8(); break;
        case form_data2: case form_strx2: v.number = c.u16(); break;
        case form_strx3: v.number = c.fixed(3); break;
        case form_data4: case form_strx4: v.number = c.u32(); break;
        case form_data8: v.number = c.u64(); break;
        case form_data16: c.skip(16); break;
        case form_strx: v.number = c.uleb(); break;
        case form_block: c.skip(c.uleb()); break;
        case form_block1: c.skip(c.u8()); break;
        case form_block2: c.skip(c.u16()); break;
        case form_block4: c.skip(c.u32()); break;
        default: return false;
    }
    return c.ok;
}

struct Entry {
    std::string_view name;
    std::uint64_t directory = 0;
};

// A DWARF 5 table of directories or files, each entry described by its format.
bool read_entries(Cursor& c, bool wide, const Sections& s, std::vector<Entry>& out) {
    std::uint8_t format_count = c.u8();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> format;
    for (int k = 0; k < format_count && c.ok; ++k) {
        std::uint64_t content = c.uleb();
        format.emplace_back(content, c.uleb());
    }
    std::uint64_t count = c.uleb();
    // Every entry takes at least a byte when it has a format at all.
    if (!c.ok || (format_count > 0 && count > c.left())) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
        Entry e;
        for (const auto& [content, form] : format) {
            Value v;
            if (!read_form(c, form, wide, s, v)) return false;
            if (content == content_path) e.name = v.text;
            if (content == content_directory) e.directory = v.number;
        }
        out.push_back(e);
    }
    return c.ok;
}

bool absolute(std::string_view path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

std::string joined(std::string_view directory, std::string_view name) {
    if (directory.empty() || absolute(name)) return std::string(name);
    std::string out(directory);
    if (out.back() != '/' && out.back() != '\\') out += '/';
    return out += name;
}

// The full name of file `index` of a unit's table: its directory, and for DWARF 5 the
// compilation directory (directory 0) before a relative one.
std::string file_name(const std::vector<Entry>& directories, const std::vector<Entry>& files, std::uint64_t index,
                      int version) {
    if (version < 5) {
        if (index == 0 || index > files.size()) return "";
        index -= 1;
    }
    if (index >= files.size()) return "";
    const Entry& f = files[index];
    if (f.name.empty()) return "";
    std::uint64_t d = f.directory;
    std::string_view directory;
    if (version >= 5) {
        if (d < directories.size()) directory = directories[d].name;
        std::string path = joined(directory, f.name);
        if (d != 0 && !directories.empty() && !absolute(path)) path = joined(directories[0].name, path);
        return path;
    }
    // DWARF 4 counts its directories from 1; directory 0 is the compilation's own.
    if (d >= 1 && d <= directories.size()) directory = directories[d - 1].name;
    return joined(directory, f.name);
}

struct Found {
    bool found = false;
    std::string file;
    std::uint64_t line = 0;
};

// Runs one unit's line program; the row that covers `address` is the last one at or below
// it before the next row past it, within one sequence.
bool run_unit(Cursor unit, bool wide, const Sections& s, std::uint64_t address, Found& found) {
    int version = unit.u16();
    if (!unit.ok || version < 2 || version > 5) return false;
    if (version >= 5) {
        unit.u8();  // address size
        unit.u8();  // segment selector size
    }
    std::uint64_t header_length = wide ? unit.u64() : unit.u32();
    if (!unit.ok || header_length > unit.left()) return false;
    Cursor program = unit;
    program.skip(header_length);
    Cursor& h = unit;
    std::uint8_t min_length = h.u8();
    if (version >= 4) h.u8();  // operations per instruction: one on this target
    bool default_stmt = h.u8() != 0;
    (void)default_stmt;
    auto line_base = static_cast<std::int8_t>(h.u8());
    std::uint8_t line_range = h.u8();
    std::uint8_t opcode_base = h.u8();
    if (!h.ok || line_range == 0 || opcode_base == 0) return false;
    std::vector<std::uint8_t> lengths(opcode_base);
    for (int k = 1; k < opcode_base; ++k) lengths[k] = h.u8();
    std::vector<Entry> directories, files;
    if (version >= 5) {
        if (!read_entries(h, wide, s, directories) || !read_entries(h, wide, s, files)) return false;
    } else {
        for (std::string_view d; !(d = h.cstr()).empty();) directories.push_back({d, 0});
        for (std::string_view f; h.ok && !(f = h.cstr()).empty();) {
            Entry e{f, h.uleb()};
            h.uleb();
            h.uleb();
            files.push_back(e);
        }
    }
    if (!h.ok) return false;

    Cursor& p = program;
    struct Row {
        std::uint64_t address = 0, file = 1, line = 1;
    };
    Row row, previous;
    bool have_previous = false;
    auto reset = [&] {
        row = Row{};
        have_previous = false;
    };
    // A row closes the range of the one before it.
    auto emit = [&](bool end_sequence) {
        if (have_previous && previous.address <= address && address < row.address) {
            found.found = true;
            found.file = file_name(directories, files, previous.file, version);
            found.line = previous.line;
            return true;
        }
        previous = row;
        have_previous = !end_sequence;
        return false;
    };
    reset();
    while (p.ok && p.left() > 0) {
        std::uint8_t op = p.u8();
        if (op >= opcode_base) {
            unsigned adjusted = op - opcode_base;
            row.address += std::uint64_t(adjusted / line_range) * min_length;
            row.line += static_cast<std::uint64_t>(line_base + static_cast<int>(adjusted % line_range));
            if (emit(false)) return true;
            continue;
        }
        switch (op) {
            case 0: {
                std::uint64_t length = p.uleb();
                if (!p.ok || length == 0 || length > p.left()) return false;
                Cursor extended = p;
                p.skip(length);
                std::uint8_t sub = extended.u8();
                if (sub == 1) {
                    if (emit(true)) return true;
                    reset();
                } else if (sub == 2) {
                    row.address = extended.fixed(static_cast<int>(length - 1 > 8 ? 8 : length - 1));
                }
                break;
            }
            case 1:
                if (emit(false)) return true;
                break;
            case 2: row.address += p.uleb() * min_length; break;
            case 3: row.line += static_cast<std::uint64_t>(p.sleb()); break;
            case 4: row.file = p.uleb(); break;
            case 8: row.address += std::uint64_t((255u - opcode_base) / line_range) * min_length; break;
            case 9: row.address += p.u16(); break;
            default:
                // Column, statement, block, prologue, epilogue, ISA and opcodes unknown here:
                // their operands are skipped by count.
                for (int k = 0; k < lengths[op] && p.ok; ++k) p.uleb();
                break;
        }
    }
    return false;
}

}  // namespace

std::string pe_source_line(std::string_view image, std::uint64_t offset) {
    Sections s;
    if (!read_sections(image, s) || s.line.empty()) return "";
    // Only code has lines: an address elsewhere (a frame of no module, a wild return
    // address) must not meet the sequences of discarded functions, which start at 0.
    if (std::none_of(s.code.begin(), s.code.end(), [&](const auto& r) { return r.first <= offset && offset < r.second; }))
        return "";
    const std::uint64_t address = s.image_base + offset;
    Cursor c(s.line);
    while (c.ok && c.left() > 0) {
        std::uint64_t length = c.u32();
        bool wide = length == 0xffffffffu;
        if (wide) length = c.u64();
        if (!c.ok || length == 0 || length > c.left()) break;
        Cursor unit(std::string_view(reinterpret_cast<const char*>(c.at), length));
        c.skip(length);
        Found found;
        if (run_unit(unit, wide, s, address, found) && found.found) {
            if (found.file.empty() || found.line == 0) return "";
            return found.file + ":" + std::to_string(found.line);
        }
    }
    return "";
}

}  // namespace zelhost::platform
