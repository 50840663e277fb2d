// Fortran output edit descriptors and list-directed items, byte for byte as the GNU
// Fortran 12 runtime writes them. Digits come from std::to_chars: correctly rounded (ties
// to even on the exact binary value, as the runtime's printf) and free of the host's locale.
#include "frame/io/edit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace zeluser::edit {
namespace {

void fill(char* out, int n, char c) noexcept {
    if (n > 0) std::memset(out, c, static_cast<std::size_t>(n));
}

// Right-aligns text in a field of w characters.
void put_right(char* out, int w, const char* text, int len) noexcept {
    fill(out, w - len, ' ');
    std::memcpy(out + (w - len), text, static_cast<std::size_t>(len));
}

// nd significant digits of a (finite, >= 0), rounded to nearest-even;
// returns the decimal exponent of the first digit (0 for zero).
int sci_digits(double a, int nd, char* digits) noexcept {
    char buf[max_digits + 16];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                           nd - 1);
    const char* p = buf;
    digits[0] = *p++;
    if (nd > 1) {
        ++p;  // decimal point
        std::memcpy(digits + 1, p, static_cast<std::size_t>(nd - 1));
        p += nd - 1;
    }
    ++p;  // 'e'
    bool neg = *p++ == '-';
    int e = 0;
    for (; p < r.ptr; ++p) e = e * 10 + (*p - '0');
    return neg ? -e : e;
}

// The digits the runtime prints beyond those it keeps when it rounds itself.
int guard_digits(Kind kind) noexcept { return kind == Kind::real4 ? 12 : 20; }

// Rounds the first `keep` of `n` printed digits as the runtime does itself: half-even,
// a 5 counting as a tie only when nothing but zeros follows it among the printed digits.
// Returns true when the carry runs past the first digit; they then read 1 and zeros.
bool own_round(char* digits, int n, int keep) noexcept {
    if (keep >= n || keep <= 0) return false;
    bool up = digits[keep] > '5';
    if (digits[keep] == '5') {
        bool rest = false;
        for (int j = keep + 1; j < n && !rest; ++j) rest = digits[j] != '0';
        up = rest || (digits[keep - 1] - '0') % 2 == 1;
    }
    if (!up) return false;
    int i = keep - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
        ++digits[i];
        return false;
    }
    digits[0] = '1';
    return true;
}

// nd significant digits of a (finite, >= 0) as `rounding` gives them: printed with nd,
// or printed with `printed` and rounded by own_round. Returns the decimal exponent of
// the first digit, one more where that rounding carried; with `carried`, the exponent as
// printed, and *carried tells the carry.
int sci_digits(double a, int nd, int printed, Rounding rounding, char* digits, bool* carried = nullptr) noexcept {
    bool carry = false;
    int e;
    if (rounding == Rounding::processor || a == 0.0 || printed <= nd) {
        e = sci_digits(a, nd, digits);
    } else {
        // Beyond max_digits every digit is a zero, so printing fewer changes nothing.
        char all[max_digits];
        const int n = printed < max_digits ? printed : max_digits;
        e = sci_digits(a, n, all);
        carry = own_round(all, n, nd);
        std::memcpy(digits, all, std::size_t(nd));
    }
    if (carried) *carried = carry;
    return carried || !carry ? e : e + 1;
}

// Writes the infinity or NaN of an output field the way the runtime
// shortens it for narrow fields.
void put_nonfinite(double v, int w, char* out) noexcept {
    if (std::isnan(v)) {
        if (w < 3) return fill(out, w, '*');
        return put_right(out, w, "NaN", 3);
    }
    if (std::signbit(v)) {
        if (w >= 9) return put_right(out, w, "-Infinity", 9);
        if (w >= 4) return put_right(out, w, "-Inf", 4);
        return fill(out, w, '*');
    }
    if (w >= 8) return put_right(out, w, "Infinity", 8);
    if (w >= 3) return put_right(out, w, "Inf", 3);
    fill(out, w, '*');
}

}  // namespace

// Right-aligned INTEGER(4) in 11 columns.
void list_int(std::int32_t v, char out[list_int_width]) noexcept {
    edit_i(v, list_int_width, -1, out);
}

namespace {

// One list-directed real of nd significant digits in a field of w: the fixed form for
// 0.1 <= |v| < 10**nd (after rounding) right-aligned in w - pad columns and pad blanks,
// otherwise d.ddd...E+xx with exp_digits exponent digits, right-aligned.
void list_form(double v, int nd, int w, int pad, int exp_digits, char* out) noexcept {
    if (!std::isfinite(v)) return put_nonfinite(v, w, out);
    char text[40];
    int n = 0;
    if (std::signbit(v)) text[n++] = '-';
    double a = std::fabs(v);
    char d[17];
    int e = sci_digits(a, nd, d);
    if (a == 0.0 || (e >= -1 && e <= nd - 1)) {
        // zero gets one digit and nd - 1 decimals
        if (e == -1) {
            text[n++] = '0';
            text[n++] = '.';
            std::memcpy(text + n, d, std::size_t(nd));
            n += nd;
        } else {
            std::memcpy(text + n, d, static_cast<std::size_t>(e + 1));
            n += e + 1;
            text[n++] = '.';
            std::memcpy(text + n, d + e + 1, static_cast<std::size_t>(nd - 1 - e));
            n += nd - 1 - e;
        }
        put_right(out, w - pad, text, n);
        fill(out + w - pad, pad, ' ');
        return;
    }
    text[n++] = d[0];
    text[n++] = '.';
    std::memcpy(text + n, d + 1, std::size_t(nd - 1));
    n += nd - 1;
    text[n++] = 'E';
    text[n++] = e < 0 ? '-' : '+';
    int ae = e < 0 ? -e : e;
    for (int k = exp_digits - 1; k >= 0; --k, ae /= 10) text[n + k] = char('0' + ae % 10);
    n += exp_digits;
    put_right(out, w, text, n);
}

}  // namespace

// One REAL(8) item in the 1PG25.17E3 form; a double's exponent has at most 3 digits.
void list_real(double v, char out[list_real_width]) noexcept { list_form(v, 17, list_real_width, 5, 3, out); }

// One REAL(4) item in the 1PG16.9E2 form.
void list_real4(float v, char out[list_real4_width]) noexcept { list_form(v, 9, list_real4_width, 4, 2, out); }

// Iw and Iw.m output.
void edit_i(std::int64_t v, int w, int m, char* out) noexcept {
    if (w <= 0) return;
    if (m > w) return fill(out, w, '*');
    bool neg = v < 0;
    std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char digits[20];
    int nd = 0;
    while (mag != 0) {
        digits[nd++] = char('0' + mag % 10);
        mag /= 10;
    }
    if (nd == 0 && m < 0) digits[nd++] = '0';  // Iw writes 0; Iw.0 writes nothing
    int ndig = nd > m ? nd : m;                 // zeros up to m digits
    int len = ndig + (neg ? 1 : 0);
    if (len > w) return fill(out, w, '*');
    fill(out, w - len, ' ');
    char* p = out + (w - len);
    if (neg) *p++ = '-';
    for (int k = nd; k < ndig; ++k) *p++ = '0';
    for (int k = nd - 1; k >= 0; --k) *p++ = digits[k];
}

int edit_i0(std::int64_t v, int m, char* out) noexcept {
    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    int nd = 0;
    for (; mag != 0; mag /= 10) ++nd;
    if (nd == 0 && m < 0) nd = 1;
    // I0.0 of zero is one blank, as Iw.0 of zero is w blanks.
    if (nd == 0 && m == 0) nd = 1;
    int len = (nd > m ? nd : m) + (v < 0 ? 1 : 0);
    edit_i(v, len, m, out);
    return len;
}

namespace {

// The exponent part of an E, ES or G field into exp: Ee gives E, the sign
// and e digits; without it (e < 0) the default of two digits after E, or
// three without the E; E0 as many digits as the exponent has, at least one. Returns its
// length, 0 when the exponent does not fit.
int exponent_text(long x, int e, char* exp) noexcept {
    long ax = x < 0 ? -x : x;
    int n = 0;
    char sign = x < 0 ? '-' : '+';
    int digits;
    if (e > 0) {
        digits = e;
        long limit = 1;
        for (int k = 0; k < e && limit <= ax; ++k) limit *= 10;
        if (ax >= limit) return 0;
        exp[n++] = 'E';
    } else if (e == 0) {
        digits = 1;
        for (long t = ax; t >= 10; t /= 10) ++digits;
        exp[n++] = 'E';
    } else if (ax <= 99) {
        digits = 2;
        exp[n++] = 'E';
    } else if (ax <= 999) {
        digits = 3;
    } else {
        return 0;
    }
    if (digits > 24) return 0;
    exp[n++] = sign;
    for (int k = digits - 1; k >= 0; --k, ax /= 10) exp[n + k] = char('0' + ax % 10);
    return n + digits;
}

// Places a finished field: sign, optional leading zero, body, right-aligned
// in w, or asterisks when it does not fit. The zero goes first when tight.
void put_field(char* out, int w, bool neg, bool optional_zero, const char* body, int len) noexcept {
    int need = (neg ? 1 : 0) + len;
    if (need > w) return fill(out, w, '*');
    bool zero = optional_zero && need < w;
    int total = need + (zero ? 1 : 0);
    fill(out, w - total, ' ');
    char* p = out + (w - total);
    if (neg) *p++ = '-';
    if (zero) *p++ = '0';
    std::memcpy(p, body, static_cast<std::size_t>(len));
}

// Decimal digits of a (finite, >= 0) times 10**p, rounded to an integer
// (ties to even on the exact value); returns how many, "0" for zero.
int scaled_integer_digits(double a, int p, char* digits, int capacity) noexcept {
    if (p >= 0) {
        // Fixed notation with p decimals is exactly that integer with a point in it.
        constexpr int exact_decimals = f_digit_limit + 10;  // a double has at most 1074
        int kept = p < exact_decimals ? p : exact_decimals;
        char buf[330 + exact_decimals];
        auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, kept);
        int n = 0;
        for (const char* q = buf; q < r.ptr; ++q)
            if (*q != '.' && n < capacity) digits[n++] = *q;
        for (int k = kept; k < p && n < capacity; ++k) digits[n++] = '0';
        return n;
    }
    // A negative scale: round away whole digits of the exact value.
    if (a == 0.0) {
        digits[0] = '0';
        return 1;
    }
    char all[max_digits];
    int e = sci_digits(a, max_digits, all);
    int keep = e + 1 + p;  // digits at or above 10**-p
    bool up;
    if (keep < 0) {
        up = false;
    } else {
        char next = keep < max_digits ? all[keep] : '0';
        bool rest = false;
        for (int k = keep + 1; k < max_digits && !rest; ++k) rest = all[k] != '0';
        bool odd = keep > 0 && (all[keep - 1] - '0') % 2 == 1;
        up = next > '5' || (next == '5' && (rest || odd));
    }
    int n = keep > 0 ? keep : 0;
    std::memcpy(digits + 1, all, static_cast<std::size_t>(n));
    digits[0] = '0';
    if (up) {
        int k = n;
        while (k > 0 && digits[k] == '9') digits[k--] = '0';
        if (k > 0)
            ++digits[k];
        else
            digits[0] = '1';
    }
    if (digits[0] == '0' && n > 0) {
        std::memmove(digits, digits + 1, static_cast<std::size_t>(n));
        return n;
    }
    return n + 1;
}

// The F form of a field from its digits: `integer` digits before the point
// (none below 1) and `decimals` after it.
int f_body(const char* digits, int integer, int decimals, char* body) noexcept {
    int n = 0;
    std::memcpy(body, digits, static_cast<std::size_t>(integer));
    n += integer;
    body[n++] = '.';
    std::memcpy(body + n, digits + integer, static_cast<std::size_t>(decimals));
    return n + decimals;
}

}  // namespace

// Fw.d and F0.d as the runtime writes them when it rounds itself (under a scale factor
// with d + k < 0, or Rounding::nearest): it prints the value with d + k + 20 decimals (12
// for REAL(4); none when that is negative) into a buffer of w + 1 + that + 2 characters,
// moves the point k places on those digits and rounds them itself, half up, except that
// a half with nothing but zeros kept stays unrounded. Its own ways with widths follow: a
// field whose digits all fall away writes ".1" (the runtime's round toward infinity), and
// F0.0 of a value that stays unrounded takes no room for its 0.
int f_own_rounding(double v, int w, int d, int k, char* out, Kind kind) noexcept {
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    int prec = d + k + guard_digits(kind);
    if (prec < 0) prec = 0;
    const int size = (w > 0 ? w + 1 : (kind == Kind::real4 ? 41 : 311)) + prec + 2;
    // The printed digits, "ddd.ddd", cut where the runtime's buffer ends.
    char printed[312 + 2 * f_digit_limit + 24];
    auto r = std::to_chars(printed, printed + sizeof printed, a, std::chars_format::fixed, prec);
    int nprinted = int(r.ptr - printed) + (prec == 0 ? 1 : 0) + 1;  // with the point and the sign
    const bool zero_value = a == 0.0;
    if (zero_value && w == 0) w = d + (neg ? 2 : 1) + (d == 0 ? 1 : 0);
    if (prec == 0) *r.ptr = '.';
    char buf[sizeof printed + 16];
    std::memset(buf, 0, sizeof buf);
    const int kept_chars = nprinted - 1 < size - 2 ? nprinted - 1 : size - 2;
    char* digits = buf + 4;
    std::memcpy(digits, printed, std::size_t(kept_chars > 0 ? kept_chars : 0));
    int ndigits = nprinted - 2;
    int nbefore = ndigits - prec;
    if (w > 0 && nbefore > size) {
        fill(out, w, '*');
        return w;
    }
    int nzero = 0, nafter = d;
    digits[nbefore] = '.';
    if (k > 0) {
        std::memmove(digits + nbefore, digits + nbefore + 1, std::size_t(k));
        nbefore += k;
        digits[nbefore] = '.';
    } else if (nbefore + k >= 0) {
        std::memmove(digits + nbefore + k + 1, digits + nbefore + k, std::size_t(-k));
        nbefore += k;
        digits[nbefore] = '.';
    } else {
        nzero = -(nbefore + k);
        std::memmove(digits + 1, digits, std::size_t(nbefore));
        nafter = d - nzero;
        if (nafter == 0 && d > 0) {
            std::memmove(digits + 1, digits, std::size_t(ndigits - 1));
            digits[1] = '0';
            nafter = 1;
            nzero = d - 1;
        } else if (nafter < 0) {
            fill(digits, ndigits, '0');
            digits[ndigits - 1] = '1';
            nafter = d;
            nzero = 0;
        }
        nbefore = 0;
    }
    while (digits[0] == '0' && nbefore > 0) {
        ++digits;
        --nbefore;
        --ndigits;
    }
    std::memmove(digits + nbefore, digits + nbefore + 1, std::size_t(ndigits - nbefore));
    // Half-even on the digits the buffer holds: a 5 counts as a half only when nothing
    // but zeros follows it there (a digit the buffer cut off does not read as 0). A half
    // left unrounded keeps its digits, so the field does not count as zero.
    if (!zero_value && nbefore + nafter < ndigits) {
        int i = nbefore + nafter;
        bool up = digits[i] > '5';
        bool half = false;
        if (digits[i] == '5') {
            bool rest = false;
            for (int j = i + 1; j < ndigits && !rest; ++j) rest = digits[j] != '0';
            up = rest || (i > 0 && (digits[i - 1] - '0') % 2 == 1);
            half = !up;
        }
        if (!half) ndigits = i;
        if (up) {
            for (--i; i >= 0; --i) {
                if (digits[i] != '9') {
                    ++digits[i];
                    break;
                }
                digits[i] = '0';
            }
            if (i < 0) {
                *--digits = '1';
                ++ndigits;
                if (nbefore + nafter == 0 || nzero == 0) {
                    ++nbefore;
                } else {
                    --nzero;
                    ++nafter;
                }
            }
        }
    }
    bool zero = zero_value;
    if (!zero) {
        zero = true;
        for (int i = 0; i < ndigits && zero; ++i) zero = digits[i] == '0';
    }
    if (w <= 0) {
        if (zero) {
            w = d + (neg ? 2 : 1) + (d == 0 ? 1 : 0);
        } else {
            w = nbefore + nzero + nafter + (neg ? 2 : 1);
            if (w == 1) w = 2;
        }
    }
    int nblanks = w - (nbefore + nzero + nafter + 1) - (neg ? 1 : 0);
    bool lead = false;
    if (nbefore == 0 && nblanks > 0) {
        lead = true;
        --nblanks;
    }
    if (nblanks < 0 || w == 1 || (w == 2 && neg)) {
        fill(out, w, '*');
        return w;
    }
    char* p = out;
    fill(p, nblanks, ' ');
    p += nblanks;
    if (neg) *p++ = '-';
    if (lead) *p++ = '0';
    int at = 0;
    for (int i = 0; i < nbefore; ++i, ++at) *p++ = at < ndigits ? digits[at] : '0';
    *p++ = '.';
    fill(p, nzero, '0');
    p += nzero;
    for (int i = 0; i < nafter; ++i, ++at) *p++ = at < ndigits ? digits[at] : '0';
    return int(p - out);
}

// Fw.d and F0.d output.
int edit_f(double v, int w, int d, int k, char* out, Kind kind, Rounding rounding) noexcept {
    if (w < 0 || d < 0) return 0;
    if (!std::isfinite(v)) {
        if (w > 0) {
            put_nonfinite(v, w, out);
            return w;
        }
        const char* t = std::isnan(v) ? "NaN" : std::signbit(v) ? "-Inf" : "Inf";
        int n = static_cast<int>(std::strlen(t));
        std::memcpy(out, t, static_cast<std::size_t>(n));
        return n;
    }
    const bool neg = std::signbit(v);
    if (d > f_digit_limit || k > f_digit_limit || k < -f_digit_limit) {
        if (w > 0) fill(out, w, '*');
        return w;
    }
    if (d + k < 0 || rounding == Rounding::nearest) return f_own_rounding(v, w, d, k, out, kind);
    char digits[f0_capacity(f_digit_limit, f_digit_limit)];
    char* dig = digits;
    int n = scaled_integer_digits(std::fabs(v), d + k, dig, int(sizeof digits));
    // n digits of the integer K; the value is K * 10**-d.
    int start = 0;
    while (start < n - d && dig[start] == '0') ++start;  // leading zeros of the integer part
    int integer = n - d - start;
    char padded[sizeof digits + f_digit_limit];
    const char* from = dig + start;
    if (integer < 0) {
        // Fewer digits than decimals: zeros after the point first.
        fill(padded, -integer, '0');
        std::memcpy(padded - integer, dig, static_cast<std::size_t>(n));
        from = padded;
        integer = 0;
    }
    char body[sizeof padded + 2];
    int len = f_body(from, integer, d, body);
    if (w == 0) {
        char* p = out;
        if (neg) *p++ = '-';
        if (integer == 0 && d == 0) *p++ = '0';
        std::memcpy(p, body, static_cast<std::size_t>(len));
        return static_cast<int>(p - out) + len;
    }
    if (integer == 0 && d == 0) {
        // "0." cannot drop its only digit.
        std::memmove(body + 1, body, static_cast<std::size_t>(len));
        body[0] = '0';
        ++len;
    }
    put_field(out, w, neg, integer == 0 && d > 0, body, len);
    return w;
}

namespace {

// Ew.d[Ee] with a scale factor. The runtime prints the digits with
// snprintf("%+-#.*e") into a buffer of w + 3 + buffer_precision bytes; for E
// that precision is the number of digits after the point, for G it is d + k; rounding
// itself, it prints the guard digits more into a buffer as much larger.
bool e_form(double v, int w, int d, int e, int k, int buffer_precision, char* out, Kind kind,
            Rounding rounding) noexcept {
    if (w <= 0) return true;
    if (!std::isfinite(v)) {
        put_nonfinite(v, w, out);
        return true;
    }
    if (k <= -d || k > d + 1) {
        fill(out, w, '*');
        return false;
    }
    const double a = std::fabs(v);
    const int nd = k > 0 ? d + 1 : d + k;  // significant digits written
    if (nd > max_digits || d > max_digits) {
        fill(out, w, '*');
        return true;
    }
    char digits[max_digits];
    bool carried = false;
    int e10 = sci_digits(a, nd, buffer_precision + 1 + guard_digits(kind), rounding, digits, &carried);
    {
        // The buffer can cut the last digits of a three-digit exponent off (E5.1:
        // E-103 becomes E-10); the runtime then writes what is left, and a carry of its
        // own rounding adds to that.
        int room = w + buffer_precision - (nd - 1) - 3;  // after "+d.", the digits, "e-"
        int ae = e10 < 0 ? -e10 : e10;
        int ndig = ae >= 100 ? 3 : 2;
        for (; ndig > room && ndig > 0; --ndig) ae /= 10;
        if (room <= 0) ae = 0;
        e10 = (e10 < 0 ? -ae : ae) + (carried ? 1 : 0);
    }
    long x = a == 0.0 ? 0 : long(e10) + 1 - k;
    char exp[32];
    int ne = exponent_text(x, e, exp);
    if (ne == 0) {
        fill(out, w, '*');
        return true;
    }
    char body[2 * max_digits + 40];
    int n = 0;
    if (k > 0) {
        std::memcpy(body, digits, static_cast<std::size_t>(k));
        n = k;
        body[n++] = '.';
        std::memcpy(body + n, digits + k, static_cast<std::size_t>(nd - k));
        n += nd - k;
    } else {
        body[n++] = '.';
        fill(body + n, -k, '0');
        n += -k;
        std::memcpy(body + n, digits, static_cast<std::size_t>(nd));
        n += nd;
    }
    std::memcpy(body + n, exp, static_cast<std::size_t>(ne));
    n += ne;
    put_field(out, w, std::signbit(v), k <= 0, body, n);
    return true;
}

}  // namespace

bool edit_e(double v, int w, int d, int e, int k, char* out, Kind kind, Rounding rounding) noexcept {
    return e_form(v, w, d, e, k, k > 0 ? d : d + k - 1, out, kind, rounding);
}

// Ew.d with the default exponent and no scale factor.
void edit_e(double v, int w, int d, char* out) noexcept { edit_e(v, w, d, -1, 0, out); }

// ESw.d[Ee] output.
void edit_es(double v, int w, int d, int e, char* out, Kind kind, Rounding rounding) noexcept {
    if (w <= 0) return;
    if (d < 0) return fill(out, w, '*');
    if (!std::isfinite(v)) return put_nonfinite(v, w, out);
    const double a = std::fabs(v);
    const int nd = d + 1;
    if (nd > max_digits) return fill(out, w, '*');
    char digits[max_digits];
    int e10 = sci_digits(a, nd, nd + guard_digits(kind), rounding, digits);
    char exp[32];
    int ne = exponent_text(a == 0.0 ? 0 : e10, e, exp);
    if (ne == 0) return fill(out, w, '*');
    char body[max_digits + 40];
    int n = 0;
    body[n++] = digits[0];
    body[n++] = '.';
    std::memcpy(body + n, digits + 1, static_cast<std::size_t>(d));
    n += d;
    std::memcpy(body + n, exp, static_cast<std::size_t>(ne));
    n += ne;
    put_field(out, w, std::signbit(v), false, body, n);
}

namespace {

// 10**n as the runtime computes it, by repeated multiplication in the kind's own type.
template <class Real>
Real runtime_exp10(int n) noexcept {
    Real r = 1;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
    return n >= 0 ? r : Real(1) / r;
}

// G's choice between the F and the E form. The runtime compares the value with
// 10**x * (1 - 0.5 * 10**-d) in the arithmetic of the value's kind, not by rounding it;
// values at those bounds follow that choice, so this does the same. Returns the
// decimals of the F form, or -1 for the E form.
template <class Real>
int g_fixed_decimals(Real m, int d) noexcept {
    const Real exp_d = runtime_exp10<Real>(d);
    const Real r = 0.5f;
    const Real r_sc = 1 - r / exp_d;
    volatile Real temp = Real(0.1 * r_sc);
    if ((m > 0 && (m < temp || r >= exp_d - m)) || d <= 0) return -1;
    // x + 1 = mid: the value lies in [10**(x-1), 10**x) after that scaling.
    int mid = 0, low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
        mid = (low + high) / 2;
        temp = runtime_exp10<Real>(mid - 1) * r_sc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    return m == 0 ? d - 1 : d - mid + 1;
}

int g_fixed_decimals(double v, int d, Kind kind) noexcept {
    return kind == Kind::real4 ? g_fixed_decimals<float>(std::fabs(float(v)), d) : g_fixed_decimals<double>(std::fabs(v), d);
}

// The kind's defaults where the format gives no digits (G0, E0.0): the digits of its
// list-directed form; and the longest zero-width field that still takes its optional 0.
int default_digits(Kind kind) noexcept { return kind == Kind::real4 ? 9 : 17; }
int zero_width_limit(Kind kind) noexcept { return kind == Kind::real4 ? 16 : 25; }

// The exponent from which the runtime reckons how many digits EN prints: that of the
// value rounded to one digit, one less where that digit is a 1 and the value times
// 10**-x, both in the value's kind, comes out below 1. Near a power of ten that product
// can fall on either side, so the guess may be one off either way.
template <class Real>
int en_exponent_guess(Real a) noexcept {
    char first;
    int x = sci_digits(double(a), 1, &first);
    if (first == '1') {
        volatile Real scaled = a * runtime_exp10<Real>(-x);
        if (scaled < Real(1)) --x;
    }
    return x;
}

// The digits of EN: 1 to 3 before the point, so that the exponent is a multiple of 3,
// and d after it. Returns the exponent; `before` takes the digits before the point.
int en_digits(double a, int d, char* digits, int& before, Kind kind, Rounding rounding) noexcept {
    if (a == 0.0) {
        before = 1;
        fill(digits, d + 1, '0');
        return 0;
    }
    // The runtime prints as many digits as the guessed exponent asks for and then places
    // the point by the exponent of what it printed: too many digits are cut off, too
    // few padded with zeros. Rounding that carries into the next power of ten gives 1
    // and zeros, one more digit before the point (10.E+09) or a new group of three
    // (1.000E+03).
    const int guess = kind == Kind::real4 ? en_exponent_guess<float>(float(a)) : en_exponent_guess<double>(a);
    int printed = ((guess % 3) + 3) % 3 + 1 + d;
    // Rounding itself, it prints the guard digits more (beyond max_digits all zeros) and
    // rounds at the place the printed exponent gives; a carry past the first digit puts
    // one more before the point, or starts the next group of three.
    if (rounding == Rounding::nearest) printed = std::min(printed + guard_digits(kind), max_digits);
    char all[max_digits];
    const int e10 = sci_digits(a, printed, all);
    before = ((e10 % 3) + 3) % 3 + 1;
    int wanted = before + d;
    int x = e10 - (before - 1);
    if (rounding == Rounding::nearest && own_round(all, printed, wanted)) {
        all[wanted] = '0';  // the carry's 1 and zeros
        if (++before == 4) {
            before = 1;
            x += 3;
        }
        wanted = before + d;
    }
    std::memcpy(digits, all, std::size_t(wanted < printed ? wanted : printed));
    if (wanted > printed) fill(digits + printed, wanted - printed, '0');
    return x;
}

// The zero-width forms E0.d, ES0.d and EN0.d (form 'E', 'S', 'N'): as few characters as
// the value takes; an exponent of 0 is left out, any other takes as few digits as it
// has (or e of them with Ee); the 0 before the point of E only while the field stays
// within zero_width_limit. Returns the length, or -1 where E refuses the scale factor.
// The E form of G0 prints its digits as G does (for_g).
int e_zero_width(double v, char form, int d, int e, int k, char* out, Kind kind, Rounding rounding,
                 bool for_g = false) noexcept {
    if (!std::isfinite(v)) {
        const char* t = std::isnan(v) ? "NaN" : std::signbit(v) ? "-Inf" : "Inf";
        int n = static_cast<int>(std::strlen(t));
        std::memcpy(out, t, static_cast<std::size_t>(n));
        return n;
    }
    if (d == 0) d = default_digits(kind);
    if (form == 'E' && (k <= -d || k > d + 1)) return -1;
    if (d > max_digits - 3) return 0;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    char digits[max_digits];
    char body[max_digits + 8];
    int n = 0;
    long x = 0;
    int before = 0;  // digits before the point
    if (form == 'N') {
        x = en_digits(a, d, digits, before, kind, rounding);
        std::memcpy(body, digits, std::size_t(before));
        n = before;
        body[n++] = '.';
        std::memcpy(body + n, digits + before, std::size_t(d));
        n += d;
    } else if (form == 'S') {
        int e10 = sci_digits(a, d + 1, d + 1 + guard_digits(kind), rounding, digits);
        x = a == 0.0 ? 0 : e10;
        before = 1;
        body[n++] = digits[0];
        body[n++] = '.';
        std::memcpy(body + n, digits + 1, std::size_t(d));
        n += d;
    } else {
        const int nd = k > 0 ? d + 1 : d + k;
        int e10 = sci_digits(a, nd, (for_g ? d + k + 1 : nd) + guard_digits(kind), rounding, digits);
        x = a == 0.0 ? 0 : long(e10) + 1 - k;
        if (k > 0) {
            before = k;
            std::memcpy(body, digits, std::size_t(k));
            n = k;
            body[n++] = '.';
            std::memcpy(body + n, digits + k, std::size_t(nd - k));
            n += nd - k;
        } else {
            body[n++] = '.';
            fill(body + n, -k, '0');
            n += -k;
            std::memcpy(body + n, digits, std::size_t(nd));
            n += nd;
        }
    }
    char exp[32];
    int ne = 0;
    bool fits = true;
    if (x != 0) {
        ne = exponent_text(x, e > 0 ? e : 0, exp);
        if (ne == 0) {
            fits = false;
            ne = e + 2;  // as long as the runtime reckons the field
        }
    }
    const int sign = neg ? 1 : 0;
    const bool zero = before == 0 && sign + 1 + n + ne <= zero_width_limit(kind);
    if (!fits) {
        // The runtime's asterisks then stand for the sign, the digits and a 0 before them
        // while those stay within the limit.
        const bool zero_star = before == 0 && sign + n <= zero_width_limit(kind);
        const int stars = sign + (zero_star ? 1 : 0) + n - 1;
        fill(out, stars, '*');
        return stars;
    }
    char* p = out;
    if (neg) *p++ = '-';
    if (zero) *p++ = '0';
    std::memcpy(p, body, std::size_t(n));
    p += n;
    std::memcpy(p, exp, std::size_t(ne));
    return int(p - out) + ne;
}

}  // namespace

bool edit_g(double v, int w, int d, int e, int k, char* out, Kind kind, Rounding rounding) noexcept {
    if (w <= 0) return true;
    if (!std::isfinite(v)) {
        put_nonfinite(v, w, out);
        return true;
    }
    const int fd = g_fixed_decimals(v, d, kind);
    if (fd < 0) return e_form(v, w, d, e, k, d + k, out, kind, rounding);
    int blanks = e <= 0 ? 4 : e + 2;
    if (blanks >= w) blanks = w - 1;
    const int fw = w - blanks;
    edit_f(v, fw, fd, 0, out, kind, rounding);
    if (out[0] == '*')
        fill(out, w, '*');
    else
        fill(out + fw, blanks, ' ');
    return true;
}

int edit_e0(double v, char form, int d, int e, int k, char* out, Kind kind, Rounding rounding) noexcept {
    return e_zero_width(v, form, d, e, k, out, kind, rounding);
}

int edit_g0(double v, int d, int e, int k, char* out, Kind kind, Rounding rounding) noexcept {
    if (!std::isfinite(v)) return e_zero_width(v, 'E', d, e, k, out, kind, rounding);
    // Without digits, the kind's own; a scale factor then takes one of them.
    const bool defaults = d <= 0;
    if (defaults) d = default_digits(kind);
    const int fd = g_fixed_decimals(v, d, kind);
    if (fd < 0) return e_zero_width(v, 'E', d - (defaults && k > 0 ? 1 : 0), e, k, out, kind, rounding, true);
    if (fd > f_digit_limit) return 0;
    // F0 of the value, but with the 0 before the point while the field stays short. Only
    // the field's own characters are written: it may stand inside a record.
    char f[f0_capacity(f_digit_limit, 0) + 1];
    const int n = edit_f(v, 0, fd, 0, f, kind, rounding);
    const bool neg = f[0] == '-';
    const char* point = static_cast<const char*>(std::memchr(f, '.', std::size_t(n)));
    const bool bare = point == f + (neg ? 1 : 0);
    if (!bare || n + 1 > zero_width_limit(kind)) {
        std::memcpy(out, f, std::size_t(n));
        return n;
    }
    char* p = out;
    if (neg) *p++ = '-';
    *p++ = '0';
    std::memcpy(p, f + (neg ? 1 : 0), std::size_t(n - (neg ? 1 : 0)));
    return n + 1;
}

bool edit_en(double v, int w, int d, int e, char* out, Kind kind, Rounding rounding) noexcept {
    if (w <= 0) return true;
    if (!std::isfinite(v)) {
        put_nonfinite(v, w, out);
        return true;
    }
    if (d + 3 > max_digits) {
        fill(out, w, '*');
        return true;
    }
    char digits[max_digits];
    int before = 1;
    long x = en_digits(std::fabs(v), d, digits, before, kind, rounding);
    char exp[32];
    int ne = exponent_text(x, e, exp);
    if (ne == 0) {
        fill(out, w, '*');
        return true;
    }
    char body[max_digits + 40];
    int n = 0;
    std::memcpy(body, digits, std::size_t(before));
    n = before;
    body[n++] = '.';
    std::memcpy(body + n, digits + before, std::size_t(d));
    n += d;
    std::memcpy(body + n, exp, std::size_t(ne));
    n += ne;
    put_field(out, w, std::signbit(v), false, body, n);
    return true;
}

// Lw output.
void edit_l(bool v, int w, char* out) noexcept {
    if (w <= 0) return;
    fill(out, w - 1, ' ');
    out[w - 1] = v ? 'T' : 'F';
}

}  // namespace zeluser::edit
