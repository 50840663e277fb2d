// Format strings in the runtime's syntax: the checker and the cursor over one format.
#include "frame/io/format.hpp"

#include <cstdint>
#include <cstdlib>

namespace zeluser::format {
namespace {

char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads a format left to right, blanks skipped outside strings.
struct Lexer {
    std::string_view s;
    int pos;
    int last = 0;  // 1-based column of the last character taken

    void skip() noexcept {
        while (pos < int(s.size()) && s[std::size_t(pos)] == ' ') ++pos;
    }
    bool at_end() noexcept {
        skip();
        return pos >= int(s.size());
    }
    char peek() noexcept { return at_end() ? '\0' : upper(s[std::size_t(pos)]); }
    char take() noexcept {
        char c = peek();
        if (c) last = ++pos;
        return c;
    }
    bool number_next() noexcept {
        char c = peek();
        return is_digit(c) || c == '+' || c == '-';
    }
    // An optionally signed number, blanks between its digits ignored; false when there
    // is no digit. The digits wrap around at 32 bits, as the runtime's int does, and the
    // sign applies after that.
    bool number(long& v, bool& signed_) noexcept {
        int save = pos, save_last = last;
        signed_ = false;
        bool neg = false;
        char c = peek();
        if (c == '+' || c == '-') {
            signed_ = true;
            neg = c == '-';
            take();
        }
        if (!is_digit(peek())) {
            pos = save;
            last = save_last;
            return false;
        }
        std::uint32_t u = 0;
        while (is_digit(peek())) u = u * 10u + std::uint32_t(take() - '0');
        std::int32_t wrapped = std::int32_t(u);
        v = neg ? -long(wrapped) : long(wrapped);
        return true;
    }
    // An unsigned number that is not zero comes next: the runtime's repeat count.
    bool repeat_count_next() noexcept {
        if (!is_digit(peek())) return false;
        int save = pos, save_last = last;
        long v;
        bool sgn;
        number(v, sgn);
        pos = save;
        last = save_last;
        return v != 0;
    }
    // Takes what the runtime reads as one token, for a caret on its last character: a
    // number with its sign, a quoted string, a two-letter descriptor name, else one character.
    void skip_token() noexcept {
        char c = peek();
        if (!c) return;
        if (c == '+' || c == '-' || is_digit(c)) {
            take();
            while (is_digit(peek())) take();
            return;
        }
        if (c == '\'' || c == '"') {
            int p = pos + 1;
            for (; p < int(s.size()); ++p) {
                if (s[std::size_t(p)] != c) continue;
                if (p + 1 < int(s.size()) && s[std::size_t(p + 1)] == c) {
                    ++p;
                    continue;
                }
                break;
            }
            pos = p < int(s.size()) ? p + 1 : int(s.size());
            last = pos;
            return;
        }
        take();
        static constexpr std::string_view pairs[] = {"TL", "TR", "SP", "SS", "BN", "BZ", "EN", "ES",
                                                     "DT", "DC", "DP", "RU", "RD", "RZ", "RN", "RC", "RP"};
        char n = peek();
        for (std::string_view p : pairs)
            if (p[0] == c && p[1] == n) {
                take();
                return;
            }
    }
};

// The runtime's wordings.
constexpr const char* unexpected_end = "Unexpected end of format string";
constexpr const char* nonnegative_width = "Nonnegative width required in format";
constexpr const char* positive_integer = "Positive integer required in format";
constexpr const char* period_required = "Period required in format";
constexpr const char* unterminated = "Unterminated character constant in format";
constexpr const char* exponent_width = "Positive exponent width required in format string at %L";
constexpr const char* minimum_digits = "Minimum digits exceeds field width";
constexpr const char* expected_p = "Expected P edit descriptor in format";
constexpr const char* p_needs_scale = "P descriptor requires leading scale factor";
constexpr const char* comma_after_p = "Comma required after P descriptor";
constexpr const char* zero_width = "Zero width in format descriptor";
constexpr const char* missing_paren = "Missing initial left parenthesis in format";
constexpr const char* unexpected_element = "Unexpected element '%c' in format";

// Parses the one element at the lexer's position (the opening parenthesis and the
// repeat count of a group are the caller's). Returns the step, or an error.
struct Parsed {
    Step step;
    int repeat = 1;      // 0 or less (a count that wrapped around): the element is skipped
    bool group = false;  // "r(" : a group opens
    bool close = false;  // ")"
    Error error;
};

Parsed parse_element(Lexer& lx) noexcept {
    Parsed r;
    auto fail = [&](const char* message) {
        r.error = {message, lx.last};
        return r;
    };
    auto unexpected_here = [&](char element) {
        r.error = {unexpected_element, lx.last, element};
        return r;
    };
    if (lx.at_end()) return fail(unexpected_end);
    long count = 1;
    bool has_count = false, count_signed = false;
    if (lx.number_next()) {
        if (!lx.number(count, count_signed)) {
            lx.take();
            return unexpected_here(lx.s[std::size_t(lx.last - 1)]);
        }
        has_count = true;
        if (lx.at_end()) return fail(unexpected_end);
    }
    char c = lx.take();
    r.step.column = lx.last;
    if (c == 'P') {
        if (!has_count) return fail(p_needs_scale);
        r.step.op = Op::scale;
        r.step.n = int(count);
        // A scale factor runs into F, E, D or G, or into the repeat count of what follows;
        // anything else needs a comma.
        char n = lx.peek();
        if (n == 'D') {
            // D, but not DT, DC or DP
            Lexer ahead = lx;
            ahead.take();
            char after = ahead.peek();
            if (after == 'T' || after == 'C' || after == 'P') n = 0;
        }
        if (n == ',' || n == ')' || n == '/' || n == 'F' || n == 'E' || n == 'D' || n == 'G' || lx.repeat_count_next())
            return r;
        lx.skip_token();
        return fail(comma_after_p);
    }
    if (has_count && (count == 0 || count_signed)) return fail(expected_p);
    r.repeat = int(count);
    switch (c) {
        case '(':
            r.group = true;
            return r;
        case ')':
            if (has_count) return unexpected_here(')');
            r.close = true;
            return r;
        case ',':
            return unexpected_here(',');
        case '/':
            r.step.op = Op::record_end;
            r.step.n = r.repeat > 0 ? r.repeat : 0;
            r.repeat = 1;
            return r;
        case ':':
            if (has_count) return unexpected_here(':');
            r.step.op = Op::colon;
            return r;
        case '\'':
        case '"': {
            // Up to the closing quote; two quotes in a row stand for one.
            int start = lx.pos;
            const std::string_view s = lx.s;
            int p = start;
            for (;;) {
                if (p >= int(s.size())) {
                    lx.pos = int(s.size());
                    lx.last = int(s.size());
                    return fail(unterminated);
                }
                if (s[std::size_t(p)] == c) {
                    if (p + 1 < int(s.size()) && s[std::size_t(p + 1)] == c) {
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            lx.pos = p + 1;
            lx.last = p + 1;
            r.step.op = Op::text;
            r.step.quote = c;
            r.step.text = s.substr(std::size_t(start), std::size_t(p - start));
            if (has_count) {
                // The runtime takes no repeat count on a string: it stumbles over what
                // follows, its caret on the closing quote.
                if (lx.at_end()) return fail(unexpected_end);
                return unexpected_here(lx.s[std::size_t(lx.pos)]);
            }
            return r;
        }
        case 'X':
            r.step.op = Op::blanks;
            r.step.n = r.repeat;
            r.repeat = 1;
            return r;
        case 'T': {
            r.step.op = Op::tab;
            r.step.code = 'T';
            if (lx.peek() == 'L' || lx.peek() == 'R') r.step.code = lx.take();
            if (has_count) {
                // The runtime reports the L or R, or else what follows the T with the caret
                // just before it.
                if (r.step.code != 'T') return unexpected_here(r.step.code);
                char next = lx.peek();
                r.error = {unexpected_element, lx.pos, next};
                return r;
            }
            long n;
            bool sgn;
            if (!lx.number_next() || !lx.number(n, sgn)) {
                lx.skip_token();
                return fail(positive_integer);
            }
            if (sgn || n <= 0) return fail(positive_integer);
            r.step.n = int(n);
            return r;
        }
        default:
            break;
    }
    r.step.op = Op::data;
    long w = -1, d = -1, e = -1;
    bool sgn = false;
    auto width = [&](long& v) { return lx.number(v, sgn); };
    // A number that must be there and not negative; the caret goes on what stands instead.
    auto number_field = [&](long& v) {
        if (!lx.number_next()) {
            lx.take();
            return false;
        }
        return width(v) && !sgn && v >= 0;
    };
    switch (c) {
        case 'A':
            r.step.code = 'A';
            if (lx.number_next()) {
                width(w);
                if (sgn || w < 0) return fail(nonnegative_width);
                if (w == 0) return fail(zero_width);
            }
            break;
        case 'L':
            r.step.code = 'L';
            if (lx.number_next()) {
                width(w);
                if (sgn || w < 0) return fail(nonnegative_width);
            }
            break;
        case 'I':
            r.step.code = 'I';
            if (!number_field(w)) return fail(nonnegative_width);
            if (lx.peek() == '.') {
                lx.take();
                if (!number_field(d)) return fail(nonnegative_width);
                if (w > 0 && d > w) return fail(minimum_digits);
            }
            break;
        case 'F':
        case 'E':
        case 'G': {
            r.step.code = c;
            if (c == 'E' && (lx.peek() == 'S' || lx.peek() == 'N')) {
                r.step.code = lx.take() == 'S' ? 'S' : 'N';
                r.step.column = lx.last;
            } else if (c == 'E' && lx.peek() == 'X') {
                lx.take();
                return fail(not_supported);
            }
            if (!number_field(w)) return fail(nonnegative_width);
            if (c == 'G' && w == 0 && lx.peek() != '.') break;  // G0
            if (lx.peek() != '.') {
                lx.take();
                return fail(period_required);
            }
            lx.take();
            if (!number_field(d)) return fail(nonnegative_width);
            if (c != 'F' && lx.peek() == 'E') {
                lx.take();
                if (!number_field(e)) return fail(exponent_width);
            }
            break;
        }
        case 'B': case 'O': case 'Z': case 'D': case 'H': case 'S': case 'R': case '$':
            return fail(not_supported);
        default:
            return unexpected_here(lx.s[std::size_t(lx.last - 1)]);
    }
    r.step.w = int(w);
    r.step.d = int(d);
    r.step.e = int(e);
    return r;
}

// After an element: a comma, or an element that may follow without one.
Error separator(Lexer& lx) noexcept {
    if (lx.peek() == ',') {
        lx.take();
        if (lx.peek() == ',') {
            lx.take();
            return {unexpected_element, lx.last, ','};
        }
    }
    return {};
}

// Past the group whose "(" the lexer has just taken, and past what follows it.
void skip_group(Lexer& lx) noexcept {
    for (int open = 1; open > 0;) {
        Parsed r = parse_element(lx);
        if (r.group) {
            ++open;
            continue;
        }
        if (r.close) --open;
        separator(lx);
    }
}

}  // namespace

Error check(std::string_view format, int& depth) noexcept {
    Lexer lx{format, 0};
    depth = 0;
    if (lx.take() != '(') return {missing_paren, lx.last ? lx.last : 1};
    int open = 0;
    for (;;) {
        Parsed r = parse_element(lx);
        if (r.error.message) return r.error;
        if (r.group) {
            if (++open > depth) depth = open;
            continue;
        }
        if (r.close) {
            if (open-- == 0) return {};
        }
        Error e = separator(lx);
        if (e.message) return e;
    }
}

bool start(Cursor& c, std::string_view format, int depth) noexcept {
    c.text = format.data();
    c.size = int(format.size());
    if (depth > Cursor::inline_depth) {
        auto* deep = static_cast<Cursor::Group*>(std::malloc(sizeof(Cursor::Group) * std::size_t(depth)));
        if (!deep) return false;
        c.groups = deep;
    }
    Lexer lx{format, 0};
    lx.take();  // "(", as check() found
    c.position = lx.pos;
    c.depth = 0;
    c.reversion = -1;
    c.reversion_count = 1;
    c.repeat_left = 0;
    c.data_this_pass = false;
    return true;
}

void finish(Cursor& c) noexcept {
    if (c.groups != c.inline_groups) std::free(c.groups);
    c.groups = c.inline_groups;
}

Step next(Cursor& c) noexcept {
    if (c.repeat_left > 0) {
        --c.repeat_left;
        Step s;
        s.op = Op::data;
        s.code = c.code;
        s.w = c.w;
        s.d = c.d;
        s.e = c.e;
        s.column = c.column;
        c.data_this_pass = true;
        return s;
    }
    Lexer lx{std::string_view(c.text, std::size_t(c.size)), c.position};
    for (;;) {
        Parsed r = parse_element(lx);
        if (r.group) {
            // A group whose count wrapped around is not carried out, nor reverted to.
            if (r.repeat <= 0) {
                skip_group(lx);
                continue;
            }
            // check() has found the depth.
            if (c.depth == 0) {
                c.reversion = lx.pos;
                c.reversion_count = r.repeat;
            }
            c.groups[c.depth++] = {lx.pos, r.repeat - 1};
            continue;
        }
        if (r.close) {
            if (c.depth == 0) {
                c.position = lx.pos;
                return Step{};  // Op::end
            }
            auto& g = c.groups[c.depth - 1];
            if (g.left > 0) {
                --g.left;
                lx.pos = g.start;
            } else {
                --c.depth;
            }
            separator(lx);
            continue;
        }
        separator(lx);
        if (r.step.op == Op::data) {
            if (r.repeat <= 0) continue;
            c.data_this_pass = true;
            c.repeat_left = r.repeat - 1;
            c.code = r.step.code;
            c.w = r.step.w;
            c.d = r.step.d;
            c.e = r.step.e;
            c.column = r.step.column;
        }
        c.position = lx.pos;
        return r.step;
    }
}

void revert(Cursor& c) noexcept {
    c.repeat_left = 0;
    c.data_this_pass = false;
    if (c.reversion < 0) {
        Lexer lx{std::string_view(c.text, std::size_t(c.size)), 0};
        lx.take();
        c.position = lx.pos;
        c.depth = 0;
        return;
    }
    c.position = c.reversion;
    c.depth = 1;
    c.groups[0] = {c.reversion, c.reversion_count - 1};
}

}  // namespace zeluser::format
