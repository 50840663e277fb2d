/*
 * Carries out the numbered-unit calls by looking the number up in the unit table and passing the
 * work to the scratch or named half of the entry, chosen by its kind. Opening claims an entry and
 * closing releases it; reads, writes and rewinds in between need that entry, except for writes to
 * units 0 and 6, which bypass the table. Errors found here go to fail, which ends the process with
 * status 2, so callers get no error code to check.
 */
#include "frame/io/units.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/io/output.hpp"
#include "frame/io/unit_table.hpp"

namespace zeluser::io {
namespace {

// Turns a failed lookup into the fatal error, so callers can use the reference without a null
// check. Functions that tolerate an unconnected unit call find_unit themselves.
Unit& connected_unit(int number) noexcept {
    Unit* u = find_unit(number);
    if (!u) fail(number, "unit is not connected");
    return *u;
}

}  // namespace

void fail(int unit, std::string_view reason) noexcept {
    zeluser_flush_thread_output();
    std::string message = "zeluser: I/O error on unit " + std::to_string(unit);
    describe_unit(unit, message);
    message += ": ";
    message.append(reason.data(), reason.size());
    message += line_end;
    stderr_write(message.data(), message.size());
    std::exit(2);
}

void fail_errno(int unit, const char* what, int error) noexcept {
    std::string reason = what;
    reason += ": ";
    reason += std::strerror(error);
    fail(unit, reason);
}

// The largest index accepted is 2147483647 - 310000 = 2147173647, whose unit is 2147483647; one
// more would overflow int.
void fail_thread_index(int thread_index) noexcept {
    zeluser_flush_thread_output();
    std::string message = "zeluser: thread index " + std::to_string(thread_index) +
                          " from host_thread_index is outside 0.." + std::to_string(engine_thread_index_limit) +
                          ", the indices whose engine scratch unit 310000 + index has a number";
    message += line_end;
    stderr_write(message.data(), message.size());
    std::exit(2);
}

void open_file(int unit, std::string_view name, Access access) noexcept {
    Unit& u = claim_unit(unit, Kind::named, name);
    // The name is opened as a C string, which would stop at an embedded NUL and reach a file with
    // a shorter name.
    if (name.find('\0') != std::string_view::npos) {
        release_unit(u);
        fail(unit, "the file name contains a NUL character");
    }
    // A string_view need not end in NUL, so the copy supplies the terminator.
    const std::string path(name);
    u.named.open(unit, path.c_str(), access);
}

void open_scratch(int unit) noexcept { claim_unit(unit, Kind::scratch, {}).scratch.open(); }

void close_unit(int unit) noexcept {
    Unit* u = find_unit(unit);
    if (!u) return;  // closing an unconnected unit does nothing
    if (u->kind == Kind::scratch)
        u->scratch.close();
    else
        u->named.close(unit);
    // Released last, because the close above still works on the entry.
    release_unit(*u);
}

std::string_view connected_file_name(int unit) noexcept {
    // The name is written only at claim, and the unit is the calling thread's own.
    const Unit* u = find_unit(unit);
    // The view owns nothing: it refers to the name kept for the unit, so copy it if it must
    // outlive the connection.
    return u && u->kind == Kind::named ? std::string_view(u->name, u->name_size) : std::string_view();
}

void rewind_unit(int unit) noexcept {
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch)
        u.scratch.rewind();
    else
        u.named.rewind(unit);
}

void move_named_unit(int unit, long long offset) noexcept {
    Unit* u = find_unit(unit);
    if (u && u->kind == Kind::named) u->named.move_to(unit, static_cast<Offset>(offset));
}

long long named_unit_position(int unit, bool& wrote) noexcept {
    // Set before the early return, so the caller's flag is defined even when the result is -1.
    wrote = false;
    Unit* u = find_unit(unit);
    if (!u || u->kind != Kind::named) return -1;
    return static_cast<long long>(u->named.end_position(unit, wrote));
}

void write_unit(int unit, const char* text, std::size_t size) noexcept {
    if (unit == 6) return stdout_record(text, size);
    if (unit == 0) {
        stderr_write(text, size);
        stderr_write(line_end.data(), line_end.size());
        return;
    }
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch)
        u.scratch.write(unit, text, size);
    else
        u.named.write(unit, text, size);
}

bool read_unit(int unit, std::string_view& record) noexcept {
    Unit& u = connected_unit(unit);
    return u.kind == Kind::scratch ? u.scratch.read(unit, record) : u.named.read(unit, record);
}

void end_record_at(int unit, std::size_t column) noexcept {
    Unit& u = connected_unit(unit);
    if (u.kind == Kind::scratch) {
        // A scratch record keeps the CR of a CR LF; past it lies only the line end.
        const std::size_t next = u.scratch.record_start + column + 1;
        // With record_start 100 and column 5, next is 106. If position is 107, only the line end
        // is left and position stays; if it is 120, the next read starts at 106.
        if (next + 1 < u.scratch.position) u.scratch.position = next;
        return;
    }
    // A file record lost the CR of its CR LF, so a CR that ends it is one more.
    NamedUnit& n = u.named;
    if (n.writing || !n.file.is_open()) return;
    // With record_start 200 and column 5, the next read starts at offset 206, even if only a line
    // end follows there.
    n.read_offset = n.record_start + static_cast<Offset>(column) + 1;
}

RecordEnd record_end(int unit) noexcept {
    Unit& u = connected_unit(unit);
    return u.kind == Kind::scratch ? RecordEnd::line_end : u.named.last_end;
}

}  // namespace zeluser::io
