#include "frame/io/named_unit.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame/io/output.hpp"
#include "frame/io/units.hpp"

namespace zeluser::io {
namespace {

// Records are gathered up to this size before they go to the file.
constexpr std::size_t out_limit = 64u << 10;
// The smallest page of the page cache on the systems served.
constexpr Offset page_size = 4096;
static_assert(record_cap == 1048576, "the message of a record too long states the cap");

}  // namespace

void NamedUnit::open(int unit, const char* name, Access how) noexcept {
    access = how;
    read_offset = 0;
    writing = false;
    reader.invalidate();
    if (how == Access::read_only) {
        if (int error = file.open_read(name)) fail_errno(unit, "cannot open for reading", error);
        return;
    }
    // Opened for writing before the routine runs, so a file that cannot be written is
    // reported before anything is computed, as a missing SI file is.
    if (int error = file.open_update(name)) fail_errno(unit, "cannot open for reading and writing", error);
    if (int error = file.lock()) fail_errno(unit, "cannot lock", error);
}

// The file holds, at every moment, either its whole old contents or a prefix of the new
// ones, and only the file opened is changed, through its descriptor, never by name. A
// writer of the same name elsewhere waits for the lock taken at open (the last one wins
// whole). The new records are compared with the old bytes at their place: while they are
// equal nothing is written. From the first difference on, the new bytes either replace
// all the old ones that follow in one write within one page (the kernel copies a write
// page by page and stops only between pages, so a killed process leaves it whole or
// undone), or the file is first cut at the difference, which leaves a prefix of the new
// contents, and the rest is written after it. Both are fast: on ext4 a cut to zero length,
// like O_TRUNC or a rename over the old file, makes the close push the data to the disk
// (auto_da_alloc, 140 us a call here), while a cut to a non-zero length costs a journal
// entry (5 us) and a rewrite in place nothing more than the write. A rerun that lists the
// same writes nothing; only a shorter listing whose very first byte differs pays the push.
void NamedUnit::put_out(int unit, bool last) noexcept {
    std::size_t same = 0;
    if (matching) {
        char old[4096];
        while (same < out_size && out_at + static_cast<Offset>(same) < old_size) {
            const Offset at = out_at + static_cast<Offset>(same);
            const std::size_t want =
                static_cast<std::size_t>(std::min<Offset>(old_size - at, std::min(sizeof old, out_size - same)));
            std::size_t got = 0;
            if (int error = file.read_at(at, old, want, got)) fail_errno(unit, "cannot read", error);
            std::size_t k = 0;
            while (k < got && old[k] == out[same + k]) ++k;
            same += k;
            if (k < want) break;
        }
        if (same < out_size) {
            const Offset from = out_at + static_cast<Offset>(same), to = out_at + static_cast<Offset>(out_size);
            const bool one_page_over_the_rest = to >= old_size && from / page_size == (to - 1) / page_size;
            if (from < old_size && !one_page_over_the_rest)
                if (int error = file.truncate(from)) fail_errno(unit, "cannot write", error);
            matching = false;
        }
    }
    if (same < out_size)
        if (int error = file.write_at(out_at + static_cast<Offset>(same), out + same, out_size - same))
            fail_errno(unit, "cannot write", error);
    out_at += static_cast<Offset>(out_size);
    out_size = 0;
    // The new contents end before the old: cut the rest.
    if (last && matching && out_at < old_size)
        if (int error = file.truncate(out_at)) fail_errno(unit, "cannot write", error);
}

void NamedUnit::write(int unit, const char* text, std::size_t n) noexcept {
    if (access == Access::read_only) fail(unit, "cannot write: the file is open for reading only");
    if (!writing) {
        if (int error = file.size(old_size)) fail_errno(unit, "cannot write", error);
        writing = true;
        matching = true;
        out_at = read_offset;
        out_size = 0;
    }
    const std::size_t record = n + line_end.size();
    if (out_size + record > out_capacity) {
        if (out_size > 0) put_out(unit, false);
        if (record > out_capacity) {
            std::size_t cap = std::max(record, out_capacity ? out_capacity : std::size_t{4096});
            if (char* bigger = static_cast<char*>(std::malloc(cap))) {
                std::free(out);
                out = bigger;
                out_capacity = cap;
            } else {
                fail_errno(unit, "cannot write", ENOMEM);
            }
        }
    }
    std::memcpy(out + out_size, text, n);
    std::memcpy(out + out_size + n, line_end.data(), line_end.size());
    out_size += record;
    if (out_size >= out_limit) put_out(unit, false);
}

bool NamedUnit::read(int unit, std::string_view& record) noexcept {
    if (writing || !file.is_open()) return false;  // positioned after the last record written
    std::size_t consumed = 0;
    int error = 0;
    record_start = read_offset;
    switch (reader.read(file, read_offset, record_cap, record, consumed, error)) {
        case RecordReader::Result::record: break;
        case RecordReader::Result::end_of_file: return false;
        case RecordReader::Result::too_long: fail(unit, "cannot read: a record is longer than 1048576 bytes");
        case RecordReader::Result::error: fail_errno(unit, "cannot read", error);
    }
    read_offset += static_cast<Offset>(consumed);
    const bool at_line_end = consumed > record.size();
    last_end = at_line_end ? RecordEnd::line_end : RecordEnd::file_end;
    if (!record.empty() && record.back() == '\r') {
        record.remove_suffix(1);
        if (!at_line_end) last_end = RecordEnd::cr_then_file_end;
    }
    return true;
}

void NamedUnit::rewind(int unit) noexcept {
    if (writing) {
        put_out(unit, true);
        writing = false;
        reader.invalidate();
    }
    read_offset = 0;
}

void NamedUnit::move_to(int unit, Offset offset) noexcept {
    if (writing) {
        put_out(unit, true);
        writing = false;
    }
    read_offset = offset;
    reader.invalidate();
}

// What was written since goes out, and the file ends after it.
Offset NamedUnit::end_position(int unit, bool& wrote) noexcept {
    wrote = writing;
    if (writing) {
        put_out(unit, true);
        writing = false;
        read_offset = out_at;
        reader.invalidate();
    }
    return read_offset;
}

void NamedUnit::close(int unit) noexcept {
    if (writing) {
        put_out(unit, true);
        writing = false;
    }
    // The lock goes with the descriptor.
    if (int error = file.close(); error && access == Access::read_write) fail_errno(unit, "cannot write", error);
    reader.invalidate();
}

}  // namespace zeluser::io
