// FormattedWrite with a format string: the items streamed in, each edited by the
// descriptor the cursor over the format comes to (format.cpp).
#include <string>

#include "frame/io/format.hpp"
#include "frame/io/output.hpp"
#include "frame/io/units.hpp"

namespace zeluser {
namespace {

// The runtime's message for a place in the format: the text, the format, a caret.
[[noreturn]] void format_fail(int unit, std::string_view format, const char* message, int column,
                              char element = 0) noexcept {
    std::string reason = message;
    if (std::size_t c = reason.find("%c"); element && c != std::string::npos) reason.replace(c, 2, 1, element);
    if (column > 0) {
        reason += io::line_end;
        reason.append(format.data(), format.size());
        reason += io::line_end;
        reason.append(std::size_t(column - 1), ' ');
        reason += '^';
    }
    io::fail(unit, reason);
}

}  // namespace

FormattedWrite::FormattedWrite(int unit, std::string_view fmt) noexcept : FormattedWrite(unit) {
    int depth = 0;
    format::Error e = format::check(fmt, depth);
    if (e.message) format_fail(unit, fmt, e.message, e.column, e.element);
    if (!format::start(cursor(), fmt, depth))
        io::fail(unit, "out of memory for a format of " + std::to_string(depth) + " nested groups");
}

// Carries the format out up to its next data descriptor, as the runtime does before an
// item: strings, blanks, record ends and scale factors on the way take effect. With items
// to come, a colon is passed over and the end of the format ends the record and starts
// again at the last group of the outermost level; without, either stops it there.
// Returns true at a data descriptor.
bool FormattedWrite::run_format(bool items_remain) noexcept {
    for (;;) {
        format::Step s = format::next(cursor());
        switch (s.op) {
            case format::Op::text: literal(s.text, s.quote); break;
            case format::Op::blanks: x(s.n); break;
            case format::Op::record_end:
                for (int k = 0; k < s.n; ++k) slash();
                break;
            case format::Op::scale: scale_ = s.n; break;
            case format::Op::tab:
                if (s.code == 'T')
                    t(s.n);
                else if (s.code == 'L')
                    tl(s.n);
                else
                    tr(s.n);
                break;
            case format::Op::colon:
                if (!items_remain) return false;
                break;
            case format::Op::end:
                if (!items_remain) return false;
                if (!cursor().data_this_pass) format_fail(unit_, {}, format::no_data_descriptor, 0);
                slash();
                format::revert(cursor());
                break;
            case format::Op::data: return true;
        }
    }
}

void FormattedWrite::literal(std::string_view text, char quote) noexcept {
    // Two quotes in a row stand for one.
    std::size_t n = 0;
    for (std::size_t k = 0; k < text.size(); ++k, ++n)
        if (text[k] == quote) ++k;
    char* to = field(n);
    if (!to) return;
    for (std::size_t k = 0; k < text.size(); ++k) {
        *to++ = text[k];
        if (text[k] == quote) ++k;
    }
}

void FormattedWrite::without_format() noexcept {
    io::fail(unit_, "an item written with << needs a FormattedWrite made with a format string");
}

void FormattedWrite::item_error(Item expected, Item got) noexcept {
    static const char* const names[] = {"INTEGER", "REAL", "CHARACTER", "LOGICAL"};
    std::string message = "Expected ";
    message += names[int(expected)];
    message += " for item " + std::to_string(items_) + " in formatted transfer, got ";
    message += names[int(got)];
    format_fail(unit_, std::string_view(cursor().text, std::size_t(cursor().size)), message.c_str(), cursor().column);
}

FormattedWrite& FormattedWrite::operator<<(std::string_view text) noexcept {
    if (!cursor().text) without_format();
    ++items_;
    run_format(true);
    if (cursor().code == 'A' || (cursor().code == 'G' && cursor().w != 0))
        return cursor().w < 0 ? a(text) : a(text, cursor().w);
    if (cursor().code == 'G') return a(text);
    item_error(cursor().code == 'I' ? Item::integer : cursor().code == 'L' ? Item::logical : Item::real, Item::character);
}

FormattedWrite& FormattedWrite::operator<<(std::int64_t value) noexcept {
    if (!cursor().text) without_format();
    ++items_;
    run_format(true);
    if (cursor().code == 'I') return i(value, cursor().w, cursor().d);
    if (cursor().code == 'G') return i(value, cursor().w);  // Gw.d of an integer is Iw
    item_error(cursor().code == 'A' ? Item::character : cursor().code == 'L' ? Item::logical : Item::real, Item::integer);
}

FormattedWrite& FormattedWrite::real_item(double value, bool single) noexcept {
    if (!cursor().text) without_format();
    ++items_;
    run_format(true);
    switch (cursor().code) {
        case 'F': case 'E': case 'S': case 'N': case 'G':
            real(cursor().code, value, cursor().w, cursor().d, cursor().e, single);
            return *this;
        default: break;
    }
    item_error(cursor().code == 'A' ? Item::character : cursor().code == 'L' ? Item::logical : Item::integer, Item::real);
}

FormattedWrite& FormattedWrite::operator<<(double value) noexcept { return real_item(value, false); }

FormattedWrite& FormattedWrite::operator<<(float value) noexcept { return real_item(value, true); }

FormattedWrite& FormattedWrite::operator<<(bool value) noexcept {
    if (!cursor().text) without_format();
    ++items_;
    run_format(true);
    if (cursor().code == 'L' || cursor().code == 'G') return l(value, cursor().w < 0 ? 1 : cursor().w);
    item_error(cursor().code == 'A' ? Item::character : cursor().code == 'I' ? Item::integer : Item::real, Item::logical);
}

}  // namespace zeluser
