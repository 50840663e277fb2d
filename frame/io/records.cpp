// The record API of include/zeluser/io.hpp on top of the unit table and the edit descriptors.
#include <cstdlib>
#include <cstring>

#include "frame/io/edit.hpp"
#include "frame/io/units.hpp"
#include "zeluser/io.hpp"

namespace zeluser {
namespace {

// Grows a record buffer that starts in the object's inline storage. Returns false when
// memory runs out; the record is then cut, which is better than losing the whole run.
bool grow(char*& data, std::size_t& capacity, const char* inline_storage, std::size_t needed) noexcept {
    if (needed <= capacity) return true;
    std::size_t cap = capacity * 2;
    while (cap < needed) cap *= 2;
    char* bigger = static_cast<char*>(std::malloc(cap));
    if (!bigger) return false;
    std::memcpy(bigger, data, capacity);
    if (data != inline_storage) std::free(data);
    data = bigger;
    capacity = cap;
    return true;
}

}  // namespace

void write_record(int unit, std::string_view text) noexcept { io::write_unit(unit, text.data(), text.size()); }

bool read_record(int unit, std::string_view& text) noexcept { return io::read_unit(unit, text); }

// ---- list-directed output ----

ListRecord::ListRecord(int unit) noexcept : unit_(unit), capacity_(sizeof inline_), data_(inline_) {
    append(" ", 1);
}

ListRecord::~ListRecord() {
    io::write_unit(unit_, data_, size_);
    if (data_ != inline_) std::free(data_);
}

void ListRecord::append(const char* p, std::size_t n) noexcept {
    if (!grow(data_, capacity_, inline_, size_ + n)) n = capacity_ - size_;
    std::memcpy(data_ + size_, p, n);
    size_ += n;
}

ListRecord& ListRecord::operator<<(std::string_view text) noexcept {
    // Texts follow a text directly; after a number they are set off by one blank.
    if (last_ == Last::number) append(" ", 1);
    append(text.data(), text.size());
    last_ = Last::text;
    return *this;
}

ListRecord& ListRecord::operator<<(std::int32_t value) noexcept {
    char field[1 + edit::list_int_width] = {' '};
    edit::list_int(value, field + 1);
    if (last_ == Last::none)
        append(field + 1, edit::list_int_width);
    else
        append(field, sizeof field);
    last_ = Last::number;
    return *this;
}

ListRecord& ListRecord::operator<<(double value) noexcept {
    char field[1 + edit::list_real_width] = {' '};
    edit::list_real(value, field + 1);
    if (last_ == Last::none)
        append(field + 1, edit::list_real_width);
    else
        append(field, sizeof field);
    last_ = Last::number;
    return *this;
}

// ---- formatted output ----

FormattedWrite::FormattedWrite(int unit) noexcept : unit_(unit), capacity_(sizeof inline_), data_(inline_) {}

FormattedWrite::~FormattedWrite() {
    io::write_unit(unit_, data_, size_);
    if (data_ != inline_) std::free(data_);
}

char* FormattedWrite::reserve(std::size_t n) noexcept {
    if (!grow(data_, capacity_, inline_, size_ + n)) return nullptr;
    char* p = data_ + size_;
    size_ += n;
    return p;
}

void FormattedWrite::append(const char* p, std::size_t n) noexcept {
    if (char* to = reserve(n)) std::memcpy(to, p, n);
}

FormattedWrite& FormattedWrite::a(std::string_view text) noexcept {
    append(text.data(), text.size());
    return *this;
}

FormattedWrite& FormattedWrite::x(int blanks) noexcept {
    if (blanks > 0)
        if (char* to = reserve(static_cast<std::size_t>(blanks))) std::memset(to, ' ', static_cast<std::size_t>(blanks));
    return *this;
}

FormattedWrite& FormattedWrite::i(std::int64_t value, int w, int m) noexcept {
    if (w > 0)
        if (char* to = reserve(static_cast<std::size_t>(w))) edit::edit_i(value, w, m, to);
    return *this;
}

FormattedWrite& FormattedWrite::e(double value, int w, int d) noexcept {
    if (w > 0)
        if (char* to = reserve(static_cast<std::size_t>(w))) edit::edit_e(value, w, d, to);
    return *this;
}

FormattedWrite& FormattedWrite::slash() noexcept {
    io::write_unit(unit_, data_, size_);
    size_ = 0;
    return *this;
}

// ---- formatted input ----

FormattedRead::FormattedRead(int unit) noexcept : unit_(unit) {
    if (!io::read_unit(unit, record_)) io::fail(unit, "End of file");
}

std::string_view FormattedRead::field(int w) noexcept {
    // Aw: the w columns, a short record padded with blanks.
    std::size_t width = w > 0 ? static_cast<std::size_t>(w) : 0;
    std::size_t start = position_ < record_.size() ? position_ : record_.size();
    std::size_t available = record_.size() - start;
    position_ += width;
    if (available >= width) return record_.substr(start, width);
    std::size_t n = width < sizeof padded_ ? width : sizeof padded_;
    std::size_t copy = available < n ? available : n;
    std::memcpy(padded_, record_.data() + start, copy);
    std::memset(padded_ + copy, ' ', n - copy);
    return std::string_view(padded_, n);
}

std::string_view FormattedRead::numeric_field(int w) noexcept {
    // A numeric field ends early at a comma, and the next one starts right after it. The
    // end of a short record is not the same as blanks, so the field is handed on as it is.
    std::size_t start = position_ < record_.size() ? position_ : record_.size();
    std::string_view rest = record_.substr(start);
    std::size_t extent = edit::field_extent(rest, w);
    position_ = start + extent;
    return rest.substr(0, extent);
}

double FormattedRead::f(int w, int d) noexcept {
    double value = 0;
    edit::ReadStatus status = edit::read_f(numeric_field(w), d, value);
    if (status != edit::ReadStatus::ok) io::fail(unit_, edit::read_status_text(status));
    return value;
}

std::int32_t FormattedRead::i(int w) noexcept {
    std::int32_t value = 0;
    edit::ReadStatus status = edit::read_i(numeric_field(w), value);
    if (status != edit::ReadStatus::ok) io::fail(unit_, edit::read_status_text(status));
    return value;
}

std::string_view FormattedRead::a(int w) noexcept { return field(w); }

FormattedRead& FormattedRead::x(int columns) noexcept {
    if (columns > 0) position_ += static_cast<std::size_t>(columns);
    return *this;
}

}  // namespace zeluser
