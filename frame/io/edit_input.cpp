// Fortran input edit descriptors, Fw.d and Iw, byte for byte as the GNU Fortran 12 runtime
// reads them. Digits go through std::from_chars: correctly rounded and free of the host's
// locale.
#include "frame/io/edit.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace zeluser::edit {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_alnum(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view s, std::string_view word) noexcept {
    if (s.size() < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[k]) != word[k]) return false;
    return true;
}

// A comma ends a field of an external record.
std::string_view before_comma(std::string_view field) noexcept {
    std::size_t c = field.find(',');
    return c == std::string_view::npos ? field : field.substr(0, c);
}

// What the runtime lets follow "inf", "infinity" or "nan": nothing, or a
// blank and then letters, digits and blanks. After "nan" the rest may also
// hold one pair of parentheses, opened by "(" and closed by either paren,
// with only letters and digits inside; the pair may come first.
bool special_tail_ok(std::string_view tail, bool nan) noexcept {
    if (tail.empty()) return true;
    if (tail[0] != ' ' && !(nan && tail[0] == '(')) return false;
    int parens = 0;
    bool inside = false;
    for (char c : tail) {
        if (c == '(' || c == ')') {
            if (!nan) return false;
            if (parens == 0 && c != '(') return false;
            ++parens;
            inside = parens == 1;
        } else if (c == ' ') {
            if (inside) return false;
        } else if (!is_alnum(c)) {
            return false;
        }
    }
    return parens == 0 || parens == 2;
}

}  // namespace

// Fw.d input.
ReadStatus read_f(std::string_view field, int d, double& out) noexcept {
    const std::string_view f = before_comma(field);
    const std::size_t w = f.size();
    std::size_t i = 0;
    while (i < w && f[i] == ' ') ++i;
    if (i == w) {
        out = 0.0;
        return ReadStatus::ok;
    }
    bool neg = false;
    if (f[i] == '+' || f[i] == '-') {
        neg = f[i] == '-';
        ++i;
        while (i < w && f[i] == ' ') ++i;
        // A sign with nothing after it reads as zero, and a plus one.
        if (i == w) {
            out = 0.0;
            return ReadStatus::ok;
        }
    }

    char first = lower(f[i]);
    if (first == 'i' || first == 'n') {
        std::string_view s = f.substr(i);
        double v;
        std::size_t len;
        if (starts_with_nocase(s, "inf")) {
            len = starts_with_nocase(s.substr(3), "inity") ? 8 : 3;
            v = std::numeric_limits<double>::infinity();
        } else if (starts_with_nocase(s, "nan")) {
            len = 3;
            v = std::numeric_limits<double>::quiet_NaN();
        } else {
            return ReadStatus::bad_real;
        }
        if (!special_tail_ok(s.substr(len), first == 'n')) return ReadStatus::bad_real;
        out = std::copysign(v, neg ? -1.0 : 1.0);
        return ReadStatus::ok;
    }

    // Mantissa: significant digits without leading zeros, the value being
    // digits * 10**scale. Digits past max_digits only count as a sticky one.
    char digits[max_digits + 24];
    int nd = 0;
    long long scale = 0;
    bool point = false;
    bool sticky = false;
    bool has_exp = false;
    bool exp_neg = false;
    for (; i < w; ++i) {
        char c = f[i];
        if (c == ' ') continue;
        if (is_digit(c)) {
            if (nd == 0 && c == '0') {
                if (point) --scale;
            } else if (nd < max_digits) {
                digits[nd++] = c;
                if (point) --scale;
            } else {
                if (c != '0') sticky = true;
                if (!point) ++scale;
            }
            continue;
        }
        if (c == '.') {
            if (point) return ReadStatus::bad_real;
            point = true;
            continue;
        }
        char lc = lower(c);
        if (lc == 'e' || lc == 'd' || lc == 'q') {
            ++i;
            while (i < w && f[i] == ' ') ++i;
            if (i == w) return ReadStatus::bad_real;
            has_exp = true;
            if (f[i] == '+' || f[i] == '-') {
                exp_neg = f[i] == '-';
                ++i;
                if (i == w) return ReadStatus::bad_real;
            }
            break;
        }
        if (c == '+' || c == '-') {
            // A bare sign starts the exponent, also before any digit.
            has_exp = true;
            exp_neg = c == '-';
            ++i;
            if (i == w) return ReadStatus::bad_real;
            break;
        }
        return ReadStatus::bad_real;
    }

    // Exponent digits, blanks ignored, none at all reading as 0. The runtime
    // keeps the exponent in a wrapping 32-bit int and refuses a magnitude
    // above 9999 once the scale of d is applied; the most negative int
    // passes that test.
    std::uint32_t acc = 0;
    if (has_exp) {
        for (; i < w; ++i) {
            char c = f[i];
            if (c == ' ') continue;
            if (!is_digit(c)) return ReadStatus::bad_real;
            acc = acc * 10u + std::uint32_t(c - '0');
        }
    }
    std::uint32_t ue = exp_neg ? 0u - acc : acc;
    if (!point) ue -= static_cast<std::uint32_t>(d);
    std::int32_t expo = static_cast<std::int32_t>(ue);
    if (expo != std::numeric_limits<std::int32_t>::min() && (expo > 9999 || expo < -9999))
        return ReadStatus::bad_real;

    double mag;
    if (nd == 0) {
        mag = 0.0;
    } else {
        if (sticky) {
            digits[nd++] = '1';
            --scale;
        }
        long long t = scale + expo;
        if (nd + t >= 310) {
            mag = std::numeric_limits<double>::infinity();
        } else if (nd + t < -330) {
            mag = 0.0;
        } else {
            char* end = digits + nd;
            *end++ = 'e';
            end = std::to_chars(end, digits + sizeof digits, t).ptr;
            auto r = std::from_chars(digits, end, mag, std::chars_format::scientific);
            if (r.ec == std::errc::result_out_of_range)
                mag = nd + t > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    out = neg ? -mag : mag;
    return ReadStatus::ok;
}

// Iw input into INTEGER(4).
ReadStatus read_i(std::string_view field, std::int32_t& out) noexcept {
    const std::string_view f = before_comma(field);
    const std::size_t w = f.size();
    std::size_t i = 0;
    while (i < w && f[i] == ' ') ++i;
    if (i == w) {
        out = 0;
        return ReadStatus::ok;
    }
    bool neg = false;
    if (f[i] == '+' || f[i] == '-') {
        neg = f[i] == '-';
        ++i;
        // Unlike a real field, a sign that ends the field is an error.
        if (i == w) return ReadStatus::bad_integer;
    }
    // Overflow is found at the digit that causes it, before later bad ones.
    const std::uint32_t limit = neg ? 2147483648u : 2147483647u;
    std::uint32_t v = 0;
    for (; i < w; ++i) {
        char c = f[i];
        if (c == '\0') break;  // the runtime's end-of-field mark
        if (c == ' ') continue;
        if (!is_digit(c)) return ReadStatus::bad_integer;
        std::uint64_t nv = std::uint64_t(v) * 10u + std::uint32_t(c - '0');
        if (nv > limit) return ReadStatus::integer_overflow;
        v = static_cast<std::uint32_t>(nv);
    }
    out = neg ? static_cast<std::int32_t>(0u - v) : static_cast<std::int32_t>(v);
    return ReadStatus::ok;
}

// Columns that one input field takes in an external record.
std::size_t field_extent(std::string_view rest, int w) noexcept {
    if (w <= 0) return 0;
    std::size_t n = rest.size() < std::size_t(w) ? rest.size() : std::size_t(w);
    std::size_t c = rest.substr(0, n).find(',');
    return c == std::string_view::npos ? n : c + 1;
}

const char* read_status_text(ReadStatus s) noexcept {
    switch (s) {
        case ReadStatus::ok: return "";
        case ReadStatus::bad_real: return "Bad value during floating point read";
        case ReadStatus::bad_integer: return "Bad value during integer read";
        case ReadStatus::integer_overflow: return "Value overflowed during integer read";
    }
    return "";
}

}  // namespace zeluser::edit
