#include "frame/io/units.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "frame/io/output.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zeluser::io {
namespace {

enum class Kind : unsigned char { named, scratch };

struct Unit {
    int number = 0;
    bool connected = false;
    Kind kind = Kind::named;
    Access access = Access::read_only;

    // Named files. A read-write file is opened for update and not emptied at open: on ext4
    // an O_TRUNC of a file with contents makes the close wait for the data to reach the
    // disk (about a millisecond here), so the file is cut after the last record written
    // when the unit is closed or rewound instead, which leaves the same contents. Where
    // the file cannot be opened for update it is opened for reading and reopened for
    // writing on the first record written. Either way a file nobody writes keeps its
    // contents.
    std::string name;
    std::FILE* file = nullptr;
    bool writing = false;
    bool updatable = false;  // `file` is open for update
    bool read_since_positioned = false;  // a write must then be preceded by a seek
    long read_offset = 0;    // end of the last record read, counted here rather than asked
    long write_end = 0;      // end of the last record written
    long size_at_open = -1;  // -1 when not known

    // Scratch storage: records in memory until they pass scratch_memory_limit, then in an
    // anonymous temporary file. `size` and `position` count bytes in either place.
    char* memory = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::size_t position = 0;
    std::FILE* spill = nullptr;

    std::string line;  // the record last read from a file
    std::size_t record_start = 0;  // where the record last read begins, in either place
    RecordEnd last_end = RecordEnd::line_end;  // how the record last read ended
};

constexpr int engine_unit_count = 1026;
constexpr int other_unit_count = 32;
constexpr std::size_t kept_scratch_capacity = 1u << 20;

Unit engine_units[engine_unit_count];
Unit other_units[other_unit_count];
// Stream buffers of the named files, one per entry of other_units: a buffer of our own
// spares the fstat with which the C library sizes one it allocates.
constexpr std::size_t file_buffer_size = 4096;
char file_buffers[other_unit_count][file_buffer_size];
std::mutex other_units_mutex;

Unit* engine_unit(int number) noexcept {
    unsigned index = static_cast<unsigned>(number) - static_cast<unsigned>(engine_scratch_base);
    return index < static_cast<unsigned>(engine_unit_count) ? &engine_units[index] : nullptr;
}

Unit* find_unit(int number) noexcept {
    if (Unit* u = engine_unit(number)) return u->connected ? u : nullptr;
    std::lock_guard<std::mutex> lock(other_units_mutex);
    for (Unit& u : other_units)
        if (u.connected && u.number == number) return &u;
    return nullptr;
}

Unit& connected_unit(int number) noexcept {
    Unit* u = find_unit(number);
    if (!u) fail(number, "unit is not connected");
    return *u;
}

// Finds the entry for a unit about to be connected; a unit still connected is closed
// first, as an OPEN of a connected unit does.
Unit& claim_unit(int number) noexcept {
    if (find_unit(number)) close_unit(number);
    if (Unit* u = engine_unit(number)) {
        u->number = number;
        return *u;
    }
    std::lock_guard<std::mutex> lock(other_units_mutex);
    // The unit's own entry first: one entry per number, so that a failure message names
    // the file of this connection, not that of an earlier one.
    for (Unit& u : other_units)
        if (!u.connected && u.number == number) return u;
    for (Unit& u : other_units) {
        if (!u.connected && u.number == 0) {
            u.number = number;
            return u;
        }
    }
    for (Unit& u : other_units) {
        if (!u.connected) {
            u.number = number;
            return u;
        }
    }
    fail(number, "too many units connected at once");
}

[[noreturn]] void fail_errno(int unit, const char* what, int error) noexcept {
    std::string reason = what;
    reason += ": ";
    reason += std::strerror(error);
    fail(unit, reason);
}

// Reads one line of a file into u.line, less a '\r' before its end when `drop_cr`; false at
// end of file. Byte by byte: a record may hold NUL characters, which fgets cannot report.
// `consumed` receives the bytes taken from the file, line end included.
bool read_file_line(Unit& u, std::FILE* f, bool drop_cr, std::size_t& consumed) noexcept {
    u.line.clear();
    char chunk[4096];
    std::size_t n = 0;
    bool any = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        chunk[n++] = static_cast<char>(c);
        if (n == sizeof chunk) {
            u.line.append(chunk, n);
            n = 0;
        }
    }
    u.line.append(chunk, n);
    consumed = u.line.size() + (c == '\n' ? 1 : 0);
    u.last_end = c == '\n' ? RecordEnd::line_end : RecordEnd::file_end;
    if (c == EOF && std::ferror(f)) fail_errno(u.number, "cannot read", errno);
    if (drop_cr && !u.line.empty() && u.line.back() == '\r') {
        u.line.pop_back();
        if (c != '\n') u.last_end = RecordEnd::cr_then_file_end;
    }
    return any;
}

// An anonymous temporary file, open for update, deleted when closed or when the process ends.
std::FILE* open_temporary_file() noexcept {
#ifdef _WIN32
    // msvcrt's tmpfile() puts its file in the root folder of the current drive, which a
    // user without administrator rights may not write to; the user's temporary folder is
    // the place, and the system deletes the file with its last handle, however the
    // process ends.
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (n > 0 && n <= MAX_PATH && GetTempFileNameW(folder, L"zel", 0, path) != 0) {
        h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            DeleteFileW(path);
            SetLastError(error);
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
            case ERROR_ACCESS_DENIED: errno = EACCES; break;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
            default: errno = EIO; break;
        }
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "w+b");
    if (!f) _close(fd);
    return f;
#else
    return std::tmpfile();
#endif
}

void spill_scratch(Unit& u) noexcept {
    u.spill = open_temporary_file();
    if (!u.spill) fail_errno(u.number, "cannot create a temporary file for the scratch unit", errno);
    if (u.size > 0 && std::fwrite(u.memory, 1, u.size, u.spill) != u.size)
        fail_errno(u.number, "cannot write the scratch unit's temporary file", errno);
}

void write_scratch(Unit& u, const char* text, std::size_t n) noexcept {
    // A record written after a rewind or a read replaces everything from there on.
    u.size = u.position;
    std::size_t needed = u.size + n + 1;
    if (!u.spill && needed > u.capacity) {
        if (needed > scratch_memory_limit) {
            spill_scratch(u);
        } else {
            std::size_t cap = u.capacity ? u.capacity : 4096;
            while (cap < needed) cap *= 2;
            char* grown = static_cast<char*>(std::realloc(u.memory, cap));
            if (grown) {
                u.memory = grown;
                u.capacity = cap;
            } else {
                spill_scratch(u);
            }
        }
    }
    if (u.spill) {
        if (std::fseek(u.spill, static_cast<long>(u.size), SEEK_SET) != 0 ||
            std::fwrite(text, 1, n, u.spill) != n || std::fputc('\n', u.spill) == EOF)
            fail_errno(u.number, "cannot write the scratch unit's temporary file", errno);
    } else {
        std::memcpy(u.memory + u.size, text, n);
        u.memory[u.size + n] = '\n';
    }
    u.size += n + 1;
    u.position = u.size;
}

bool read_scratch(Unit& u, std::string_view& record) noexcept {
    if (u.position >= u.size) return false;
    u.record_start = u.position;
    if (!u.spill) {
        const char* start = u.memory + u.position;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', u.size - u.position));
        std::size_t n = static_cast<std::size_t>(end - start);
        record = std::string_view(start, n);
        u.position += n + 1;
        u.last_end = RecordEnd::line_end;
        return true;
    }
    if (std::fseek(u.spill, static_cast<long>(u.position), SEEK_SET) != 0)
        fail_errno(u.number, "cannot position the scratch unit's temporary file", errno);
    // A scratch record is read back as it was written, as in memory: position counts its bytes.
    std::size_t consumed = 0;
    if (!read_file_line(u, u.spill, /*drop_cr=*/false, consumed)) return false;
    u.position += u.line.size() + 1;
    record = u.line;
    return true;
}

// Opens the stream of a named file with the unit's own buffer.
std::FILE* open_stream(Unit& u, const char* mode) noexcept {
    std::FILE* f = std::fopen(u.name.c_str(), mode);
    const std::ptrdiff_t entry = &u - other_units;
    if (f && entry >= 0 && entry < other_unit_count)
        std::setvbuf(f, file_buffers[entry], _IOFBF, file_buffer_size);
    return f;
}

// Cuts a named file after the last record written; the unit's stream is closed. A cut
// costs a journal transaction even when there is nothing to cut (about 6 us here, a stat
// about 1.5 us), so it is made only where the file may be longer.
void cut_after_written(Unit& u) noexcept {
    std::error_code ec;
    const auto end = static_cast<std::uintmax_t>(u.write_end);
    std::uintmax_t size = u.size_at_open >= 0 ? static_cast<std::uintmax_t>(u.size_at_open)
                                              : std::filesystem::file_size(u.name, ec);
    if (!ec && size <= end) return;
    std::filesystem::resize_file(u.name, end, ec);
}

void start_writing(Unit& u) noexcept {
    if (u.access == Access::read_only) fail(u.number, "cannot write: the file is open for reading only");
    u.write_end = u.read_offset;
    if (u.updatable) {
        // A stream open for update must be positioned between reading and writing.
        if (u.read_since_positioned && std::fseek(u.file, u.read_offset, SEEK_SET) != 0)
            fail_errno(u.number, "cannot position for writing", errno);
        u.writing = true;
        return;
    }
    if (u.file) std::fclose(u.file);
    if (u.read_offset == 0) {
        u.file = open_stream(u, "wb");
    } else {
        u.file = open_stream(u, "r+b");
        if (u.file && std::fseek(u.file, u.read_offset, SEEK_SET) != 0) {
            std::fclose(u.file);
            u.file = nullptr;
        }
    }
    if (!u.file) fail_errno(u.number, "cannot open for writing", errno);
    u.writing = true;
}

}  // namespace

void fail(int unit, std::string_view reason) noexcept {
    zeluser_flush_thread_output();
    std::string message = "zeluser: I/O error on unit " + std::to_string(unit);
    Unit* u = engine_unit(unit);
    if (!u) {
        for (Unit& other : other_units)
            if (other.number == unit && (other.connected || !other.name.empty())) u = &other;
    }
    if (u && u->kind == Kind::scratch && u->connected)
        message += " (scratch file)";
    else if (u && !u->name.empty())
        message += ", file '" + u->name + "'";
    message += ": ";
    message.append(reason.data(), reason.size());
    message += line_end;
    stderr_write(message.data(), message.size());
    std::exit(2);
}

void open_file(int unit, std::string_view name, Access access) noexcept {
    Unit& u = claim_unit(unit);
    u.kind = Kind::named;
    u.access = access;
    u.name.assign(name.data(), name.size());
    u.file = nullptr;
    u.writing = false;
    u.updatable = false;
    u.read_since_positioned = false;
    u.read_offset = 0;
    u.write_end = 0;
    u.size_at_open = -1;
    if (name.find('\0') != std::string_view::npos) fail(unit, "the file name contains a NUL character");
    if (access == Access::read_only) {
        u.file = open_stream(u, "rb");
        if (!u.file) fail_errno(unit, "cannot open for reading", errno);
    } else if ((u.file = open_stream(u, "r+b"))) {
        u.updatable = true;
    } else if (errno == ENOENT) {
        u.file = open_stream(u, "w+b");
        if (!u.file) fail_errno(unit, "cannot create", errno);
        u.updatable = true;
        u.size_at_open = 0;
    } else {
        u.file = open_stream(u, "rb");
        if (!u.file) fail_errno(unit, "cannot open", errno);
    }
    u.connected = true;
}

void open_scratch(int unit) noexcept {
    Unit& u = claim_unit(unit);
    u.kind = Kind::scratch;
    u.access = Access::read_write;
    u.size = 0;
    u.position = 0;
    u.spill = nullptr;
    u.connected = true;
}

void close_unit(int unit) noexcept {
    Unit* found = find_unit(unit);
    if (!found) return;  // closing an unconnected unit does nothing
    Unit& u = *found;
    if (u.kind == Kind::scratch) {
        if (u.spill) std::fclose(u.spill);
        u.spill = nullptr;
        if (u.capacity > kept_scratch_capacity) {
            std::free(u.memory);
            u.memory = nullptr;
            u.capacity = 0;
        }
        u.size = u.position = 0;
    } else if (u.file) {
        // A file reopened for writing from its start was emptied by that reopen.
        const bool cut = u.writing && (u.updatable || u.read_offset != 0);
        if (std::fclose(u.file) != 0 && u.writing) {
            u.file = nullptr;
            fail_errno(unit, "cannot write", errno);
        }
        u.file = nullptr;
        if (cut) cut_after_written(u);
    }
    if (engine_unit(unit)) {
        u.connected = false;
    } else {
        std::lock_guard<std::mutex> lock(other_units_mutex);
        u.connected = false;
    }
}

void rewind_unit(int unit) noexcept {
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch) {
        u.position = 0;
        return;
    }
    if (u.writing) {
        if (std::fflush(u.file) != 0) fail_errno(unit, "cannot write", errno);
        u.writing = false;
        std::fclose(u.file);
        u.file = nullptr;
        if (u.updatable) {
            cut_after_written(u);
            u.size_at_open = u.write_end;
            u.file = open_stream(u, "r+b");
            if (!u.file) u.updatable = false;
        }
        if (!u.file) u.file = open_stream(u, "rb");
        if (!u.file) fail_errno(unit, "cannot reopen", errno);
    } else if (u.file) {
        std::rewind(u.file);
    }
    u.read_since_positioned = false;
    u.read_offset = 0;
}

void write_unit(int unit, const char* text, std::size_t size) noexcept {
    if (unit == 6) return stdout_record(text, size);
    if (unit == 0) {
        stderr_write(text, size);
        stderr_write(line_end.data(), line_end.size());
        return;
    }
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch) return write_scratch(u, text, size);
    if (!u.writing) start_writing(u);
    if (std::fwrite(text, 1, size, u.file) != size ||
        std::fwrite(line_end.data(), 1, line_end.size(), u.file) != line_end.size())
        fail_errno(unit, "cannot write", errno);
    u.write_end += static_cast<long>(size + line_end.size());
}

bool read_unit(int unit, std::string_view& record) noexcept {
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch) return read_scratch(u, record);
    if (u.writing || !u.file) return false;  // positioned after the last record written
    std::size_t consumed = 0;
    u.read_since_positioned = true;
    u.record_start = static_cast<std::size_t>(u.read_offset);
    if (!read_file_line(u, u.file, /*drop_cr=*/true, consumed)) return false;
    u.read_offset += static_cast<long>(consumed);
    record = u.line;
    return true;
}

void end_record_at(int unit, std::size_t column) noexcept {
    Unit& u = connected_unit(unit);
    const std::size_t next = u.record_start + column + 1;
    if (u.kind == Kind::scratch) {
        // A scratch record keeps the CR of a CR LF; past it lies only the line end.
        if (next + 1 < u.position) u.position = next;
        return;
    }
    // A file record lost the CR of its CR LF, so a CR that ends it is one more.
    if (u.writing || !u.file) return;
    if (std::fseek(u.file, static_cast<long>(next), SEEK_SET) != 0) fail_errno(unit, "cannot position", errno);
    u.read_offset = static_cast<long>(next);
}

RecordEnd record_end(int unit) noexcept { return connected_unit(unit).last_end; }

}  // namespace zeluser::io
