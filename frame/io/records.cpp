// The record API of include/zeluser/io.hpp on top of the unit table and the edit descriptors.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/io/edit.hpp"
#include "frame/io/format.hpp"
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

ListRecord& ListRecord::operator<<(float value) noexcept {
    char field[1 + edit::list_real4_width] = {' '};
    edit::list_real4(value, field + 1);
    if (last_ == Last::none)
        append(field + 1, edit::list_real4_width);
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

FormattedWrite::FormattedWrite(int unit) noexcept : unit_(unit), capacity_(sizeof inline_), data_(inline_) {
    new (cursor_) format::Cursor;
}

FormattedWrite::~FormattedWrite() {
    if (cursor().text) {
        run_format(false);
        format::finish(cursor());
    }
    io::write_unit(unit_, data_, size_);
    if (data_ != inline_) std::free(data_);
}

// Carries out the moves of X, T, TL and TR before a field, as the runtime does: to the
// right over what the record has and blanks past it, to the left as far as the record's
// start (further, and the runtime stays where it is but counts the move).
void FormattedWrite::discharge() noexcept {
    if (skips_ > 0) {
        const std::size_t end = at_ + std::size_t(skips_);
        if (end > size_) {
            if (!grow(data_, capacity_, inline_, end)) {
                skips_ = pending_ = 0;
                return;
            }
            // The runtime leaves these unset when its pending blanks fall short of them.
            std::memset(data_ + size_, ' ', end - size_);
            size_ = end;
        }
        if (pending_ > 0 && pending_ <= skips_) std::memset(data_ + end - std::size_t(pending_), ' ', std::size_t(pending_));
        at_ = end;
        used_ += skips_;
        if (used_ > max_pos_) max_pos_ = used_;
    } else {
        if (std::int64_t(at_) + skips_ >= 0) at_ = std::size_t(std::int64_t(at_) + skips_);
        used_ += skips_;
    }
    skips_ = pending_ = 0;
}

// Room for one edited field of n characters at the current place, over what the record
// holds there or past its end.
char* FormattedWrite::field(std::size_t n) noexcept {
    if (skips_ != 0) discharge();
    const std::size_t end = at_ + n;
    if (end > size_) {
        if (!grow(data_, capacity_, inline_, end)) return nullptr;
        size_ = end;
    }
    char* p = data_ + at_;
    at_ = end;
    used_ += std::int64_t(n);
    if (used_ > max_pos_) max_pos_ = used_;
    return p;
}

// After field(): the last `unused` characters were not written.
void FormattedWrite::give_back(std::size_t unused, std::size_t size_before, std::int64_t max_before) noexcept {
    at_ -= unused;
    used_ -= std::int64_t(unused);
    size_ = at_ > size_before ? at_ : size_before;
    max_pos_ = used_ > max_before ? used_ : max_before;
}

void FormattedWrite::append(const char* p, std::size_t n) noexcept {
    if (char* to = field(n)) std::memcpy(to, p, n);
}

FormattedWrite& FormattedWrite::a(std::string_view text) noexcept {
    append(text.data(), text.size());
    return *this;
}

FormattedWrite& FormattedWrite::a(std::string_view text, int w) noexcept {
    // Aw: the first w characters, or the text right-aligned in w.
    std::size_t width = w > 0 ? static_cast<std::size_t>(w) : 0;
    char* to = field(width);
    if (!to) return *this;
    std::size_t n = text.size() < width ? text.size() : width;
    std::memset(to, ' ', width - n);
    std::memcpy(to + (width - n), text.data(), n);
    return *this;
}

FormattedWrite& FormattedWrite::x(int blanks) noexcept {
    skips_ += blanks;
    pending_ = used_ + skips_ - max_pos_;
    return *this;
}

FormattedWrite& FormattedWrite::tr(int columns) noexcept { return x(columns); }

// To a place of the record, with the runtime's own arithmetic: T counts from the blanks
// that an X or TR before it left pending, TL from where the last field ended.
void FormattedWrite::move_to(std::int64_t pos) noexcept {
    if (pos < 0) pos = 0;
    skips_ += pos - used_;
    pending_ += pos - max_pos_;
    if (pending_ < 0) pending_ = 0;
}

FormattedWrite& FormattedWrite::t(int column) noexcept {
    move_to(std::int64_t(column) - 1 - pending_);
    return *this;
}

FormattedWrite& FormattedWrite::tl(int columns) noexcept {
    if (used_ == 0) {
        pending_ -= columns;
        skips_ -= columns;
        if (skips_ < 0) skips_ = 0;
    }
    move_to(used_ - columns);
    return *this;
}

FormattedWrite& FormattedWrite::i(std::int64_t value, int w, int m) noexcept {
    if (w > 0 && m > w) io::fail(unit_, "Minimum digits exceeds field width");
    if (w == 0) {
        const int cap = edit::i0_capacity(m);
        const std::size_t size_before = size_;
        const std::int64_t max_before = max_pos_;
        if (char* to = field(static_cast<std::size_t>(cap)))
            give_back(static_cast<std::size_t>(cap - edit::edit_i0(value, m, to)), size_before, max_before);
    } else if (w > 0) {
        if (char* to = field(static_cast<std::size_t>(w))) edit::edit_i(value, w, m, to);
    }
    return *this;
}

// One real field: code 'F', 'E', 'S' (ES), 'N' (EN) or 'G'; d < 0 only for G0.
void FormattedWrite::real(char code, double value, int w, int d, int e, bool single) noexcept {
    const edit::Kind kind = single ? edit::Kind::real4 : edit::Kind::real8;
    if (d < 0 && !(code == 'G' && w == 0)) io::fail(unit_, "Nonnegative width required in format");
    if (w < 0) return;
    if (edit::starts_nearest(code, w, d, scale_, kind)) rounds_itself_ = true;
    const edit::Rounding rounding = rounds_itself_ ? edit::Rounding::nearest : edit::Rounding::processor;
    if (w == 0) {
        // As many characters as the value takes: room for the most, the rest given back.
        const int cap = code == 'F' ? edit::f0_capacity(d, scale_) : edit::zero_width_capacity(d);
        const std::size_t size_before = size_;
        const std::int64_t max_before = max_pos_;
        char* to = field(static_cast<std::size_t>(cap));
        if (!to) return;
        int n = code == 'F'   ? edit::edit_f(value, 0, d, scale_, to, kind, rounding)
                : code == 'G' ? edit::edit_g0(value, d, e, scale_, to, kind, rounding)
                              : edit::edit_e0(value, code, d, e, code == 'E' ? scale_ : 0, to, kind, rounding);
        if (n < 0) io::fail(unit_, edit::scale_factor_error);
        give_back(static_cast<std::size_t>(cap - n), size_before, max_before);
        return;
    }
    char* to = field(static_cast<std::size_t>(w));
    if (!to) return;
    bool ok = true;
    switch (code) {
        case 'F': edit::edit_f(value, w, d, scale_, to, kind, rounding); break;
        case 'E': ok = edit::edit_e(value, w, d, e, scale_, to, kind, rounding); break;
        case 'S': edit::edit_es(value, w, d, e, to, kind, rounding); break;
        case 'N': edit::edit_en(value, w, d, e, to, kind, rounding); break;
        default: ok = edit::edit_g(value, w, d, e, scale_, to, kind, rounding); break;
    }
    if (!ok) io::fail(unit_, edit::scale_factor_error);
}

FormattedWrite& FormattedWrite::f(double value, int w, int d) noexcept {
    real('F', value, w, d, -1, false);
    return *this;
}
FormattedWrite& FormattedWrite::e(double value, int w, int d, int exponent_digits) noexcept {
    real('E', value, w, d, exponent_digits, false);
    return *this;
}
FormattedWrite& FormattedWrite::es(double value, int w, int d, int exponent_digits) noexcept {
    real('S', value, w, d, exponent_digits, false);
    return *this;
}
FormattedWrite& FormattedWrite::en(double value, int w, int d, int exponent_digits) noexcept {
    real('N', value, w, d, exponent_digits, false);
    return *this;
}
FormattedWrite& FormattedWrite::g(double value, int w, int d, int exponent_digits) noexcept {
    real('G', value, w, d, exponent_digits, false);
    return *this;
}
FormattedWrite& FormattedWrite::f(float value, int w, int d) noexcept {
    real('F', value, w, d, -1, true);
    return *this;
}
FormattedWrite& FormattedWrite::e(float value, int w, int d, int exponent_digits) noexcept {
    real('E', value, w, d, exponent_digits, true);
    return *this;
}
FormattedWrite& FormattedWrite::es(float value, int w, int d, int exponent_digits) noexcept {
    real('S', value, w, d, exponent_digits, true);
    return *this;
}
FormattedWrite& FormattedWrite::en(float value, int w, int d, int exponent_digits) noexcept {
    real('N', value, w, d, exponent_digits, true);
    return *this;
}
FormattedWrite& FormattedWrite::g(float value, int w, int d, int exponent_digits) noexcept {
    real('G', value, w, d, exponent_digits, true);
    return *this;
}

FormattedWrite& FormattedWrite::l(bool value, int w) noexcept {
    // L0 takes one column, as the runtime's.
    const int width = w > 0 ? w : 1;
    if (char* to = field(static_cast<std::size_t>(width))) edit::edit_l(value, width, to);
    return *this;
}

FormattedWrite& FormattedWrite::p(int scale) noexcept {
    scale_ = scale;
    return *this;
}

FormattedWrite& FormattedWrite::slash() noexcept {
    // Moves that end the record are not carried out.
    io::write_unit(unit_, data_, size_);
    size_ = at_ = 0;
    used_ = max_pos_ = skips_ = pending_ = 0;
    return *this;
}

// ---- formatted input ----

FormattedRead::FormattedRead(int unit) noexcept : unit_(unit) {
    if (!io::read_unit(unit, record_)) io::fail(unit, "End of file");
}

FormattedRead::~FormattedRead() {
    std::free(wide_);
    // The runtime's end of a READ skips to the next line end, over carriage returns; when
    // the file ends first, it is the end of the file, unless the READ took a character of
    // the record (commas that end fields do not count) or came to a carriage return.
    if (taken_ == 0 && !ended_at_cr_ && io::record_end(unit_) != io::RecordEnd::line_end)
        io::fail(unit_, "End of file");
}

// A carriage return among the columns a field or nX reaches ends the record there; the
// unit's next record starts after it.
void FormattedRead::reach(std::size_t end) noexcept {
    std::size_t start = position_ < record_.size() ? position_ : record_.size();
    std::size_t stop = end < record_.size() ? end : record_.size();
    // Past the end of the record lies the CR of a CR LF, or of a CR that ends the file.
    if (end > record_.size() && !ended_at_cr_ && io::record_end(unit_) == io::RecordEnd::cr_then_file_end)
        ended_at_cr_ = true;
    if (stop <= start) return;
    const void* cr = std::memchr(record_.data() + start, '\r', stop - start);
    if (!cr) return;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - record_.data());
    io::end_record_at(unit_, at);
    record_ = record_.substr(0, at);
    ended_at_cr_ = true;
}

std::string_view FormattedRead::field(int w) noexcept {
    // Aw: the w columns, a short record padded with blanks.
    std::size_t width = w > 0 ? static_cast<std::size_t>(w) : 0;
    reach(position_ + width);
    std::size_t start = position_ < record_.size() ? position_ : record_.size();
    std::size_t available = record_.size() - start;
    position_ += width;
    taken_ += available < width ? available : width;
    if (available >= width) return record_.substr(start, width);
    char* to = padded_;
    if (width > sizeof padded_) {
        char* grown = static_cast<char*>(std::realloc(wide_, width));
        if (!grown) io::fail(unit_, "out of memory for a field of " + std::to_string(width) + " characters");
        wide_ = to = grown;
    }
    std::memcpy(to, record_.data() + start, available);
    std::memset(to + available, ' ', width - available);
    return std::string_view(to, width);
}

std::string_view FormattedRead::numeric_field(int w) noexcept {
    // A numeric field ends early at a comma, and the next one starts right after it. The
    // end of a short record is not the same as blanks, so the field is handed on as it is.
    std::size_t start = position_ < record_.size() ? position_ : record_.size();
    // The field reaches w columns on, or the comma that ends it first.
    std::size_t first = edit::field_extent(record_.substr(start), w);
    bool comma = first > 0 && record_[start + first - 1] == ',';
    reach(comma ? start + first : start + (w > 0 ? static_cast<std::size_t>(w) : 0));
    std::string_view rest = record_.substr(start);
    std::size_t extent = edit::field_extent(rest, w);
    position_ = start + extent;
    taken_ += extent > 0 && rest[extent - 1] == ',' ? extent - 1 : extent;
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
    if (columns <= 0) return *this;
    reach(position_ + static_cast<std::size_t>(columns));
    if (position_ < record_.size()) taken_ += std::min(record_.size() - position_, static_cast<std::size_t>(columns));
    position_ += static_cast<std::size_t>(columns);
    return *this;
}

}  // namespace zeluser
