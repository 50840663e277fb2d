/*
 * Serves LF-terminated records from a file at offsets the caller keeps. Each call searches the
 * read-ahead buffer, refills it where the offset falls outside, and either points the record into
 * that buffer or joins its pieces in `line`. The view lasts only until the next read or release.
 */
#include "frame/io/record_reader.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zeluser::io {
namespace {

constexpr std::size_t ahead_capacity = 16 * 1024;

}  // namespace

RecordReader::Result RecordReader::read(OsFile& file, Offset at, std::size_t cap, std::string_view& record,
                                        std::size_t& consumed, int& error) noexcept {
    if (!ahead && !(ahead = static_cast<char*>(std::malloc(ahead_capacity)))) {
        error = ENOMEM;
        return Result::error;
    }
    std::size_t n = 0;  // bytes of the record gathered in `line`
    for (;;) {
        const Offset next = at + static_cast<Offset>(n);
        if (next < ahead_at || next >= ahead_at + static_cast<Offset>(ahead_size)) {
            ahead_at = next;
            ahead_size = 0;
            // At the known end no system read is made; the empty buffer then signals the end
            // below. After a write, invalidate() must clear this mark or the new records stay
            // unseen.
            if (next == known_end) {
                ahead_size = 0;
            } else if ((error = file.read_at(next, ahead, ahead_capacity, ahead_size)) != 0) {
                return Result::error;
            } else if (ahead_size < ahead_capacity) {
                known_end = next + static_cast<Offset>(ahead_size);  // a short read ends at the file's end
            }
            if (ahead_size == 0) {
                // With bytes gathered, the last record lacks its LF, so `consumed` is n without
                // the extra one.
                if (n == 0) return Result::end_of_file;
                record = std::string_view(line, n);
                consumed = n;
                return Result::record;
            }
        }
        const char* p = ahead + (next - ahead_at);
        const std::size_t available = ahead_size - static_cast<std::size_t>(next - ahead_at);
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', available));
        const std::size_t take = lf ? static_cast<std::size_t>(lf - p) : available;
        // The LF does not count: with a cap of 5, "abcde" and its LF still pass.
        if (n + take > cap) return Result::too_long;
        if (n == 0 && lf) {
            record = std::string_view(p, take);
            consumed = take + 1;
            return Result::record;
        }
        // Capacity doubles from 4096, so 10000 bytes get 16384.
        if (n + take > line_capacity) {
            std::size_t grown = line_capacity ? line_capacity : 4096;
            while (grown < n + take) grown *= 2;
            char* bigger = static_cast<char*>(std::realloc(line, grown));
            // A failed realloc leaves the old `line` valid and owned, for release() to free.
            if (!bigger) {
                error = ENOMEM;
                return Result::error;
            }
            line = bigger;
            line_capacity = grown;
        }
        std::memcpy(line + n, p, take);
        n += take;
        if (lf) {
            record = std::string_view(line, n);
            consumed = n + 1;
            return Result::record;
        }
    }
}

void RecordReader::release() noexcept {
    std::free(ahead);
    std::free(line);
    *this = RecordReader{};
}

}  // namespace zeluser::io
