// Fortran edit descriptors as the GNU Fortran 12 runtime applies them:
// list-directed items; Iw[.m], I0, Fw.d, F0.d, Ew.d[Ee], ESw.d[Ee], ENw.d[Ee],
// Gw.d[Ee], their zero widths, G0 and Lw output, with a scale factor kP where
// it applies, for REAL(8) and REAL(4) values; Fw.d and Iw input.
// Pure functions on caller buffers: no allocation, no locale, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeluser::edit {

// Significant digits the editors ever ask to_chars for. A double has at most 767
// significant decimal digits, so further digits are zeros (on output) or can be folded
// into one sticky digit (on input).
inline constexpr int max_digits = 780;

// List-directed items as WRITE(u,*) writes them.
inline constexpr int list_int_width = 11;   // INTEGER(4)
inline constexpr int list_real_width = 25;  // REAL(8), 1PG25.17E3 form

inline constexpr int list_real4_width = 16;  // REAL(4), 1PG16.9E2 form

// Writes exactly 11 characters, right-aligned, no plus sign.
void list_int(std::int32_t v, char out[list_int_width]) noexcept;

// Writes exactly 25 characters. 0.1 <= |v| < 1e17 and zero: 17 significant
// digits in fixed notation, right-aligned in 20, then 5 blanks; otherwise
// d.ddddddddddddddddE+ddd right-aligned. NaN, Infinity, -Infinity
// right-aligned.
void list_real(double v, char out[list_real_width]) noexcept;

// Writes exactly 16 characters: the same with 9 significant digits, the fixed form
// within 0.1 <= |v| < 1e9 in 12 characters and 4 blanks, the exponent d.ddddddddE+dd.
void list_real4(float v, char out[list_real4_width]) noexcept;

// Output edit descriptors; each writes exactly w characters into out
// (nothing when w <= 0), asterisks when the value does not fit.

// Iw when m < 0, Iw.m otherwise (at least m digits, leading zeros; a zero
// value with m == 0 gives blanks). m > w gives asterisks.
void edit_i(std::int64_t v, int w, int m, char* out) noexcept;

// Ew.d with the default exponent: [-][0].dddd followed by E+dd, or +ddd
// when the exponent has three digits. The leading 0 is written only when
// the width leaves room for it. d <= 0 gives asterisks.
void edit_e(double v, int w, int d, char* out) noexcept;

// Iw.m with w = 0 (I0, I0.m): as few characters as the value takes (I0.0 of
// zero: one blank). Writes
// into out, which holds at least i0_capacity(m) characters; returns how many.
constexpr int i0_capacity(int m) noexcept { return m > 19 ? m + 1 : 20; }
int edit_i0(std::int64_t v, int m, char* out) noexcept;

// The real descriptors below take the scale factor k of a preceding kP
// (0 without one) and return false where the runtime refuses the field
// with scale_factor_error (E and G with k <= -d or k > d + 1, so also
// with d = 0); the field then holds asterisks.
inline constexpr const char* scale_factor_error = "Scale factor out of range in format specifier 'E' or 'D'";

// The kind of a real item: REAL(4) values are edited with the switch points, digit
// counts and rounding of single precision where the runtime's differ.
enum class Kind : unsigned char { real8, real4 };

// Who rounds the digits. `processor`: the runtime's snprintf, correctly (ties to even on
// the exact value). `nearest`: the runtime itself, on digits it printed with 20 more
// (12 for REAL(4)): half-even, a 5 followed by nothing but zeros there counting as a tie,
// and EN then printing enough digits. The runtime switches to `nearest` at the first F or
// G field of a real item with d + k < 0 and keeps it to the end of the statement, records
// and reversions included; starts_nearest tells such a field (G0 counting the kind's
// digits as d).
enum class Rounding : unsigned char { processor, nearest };
constexpr bool starts_nearest(char code, int w, int d, int k, Kind kind) noexcept {
    if (code == 'G' && w == 0 && d <= 0) d = kind == Kind::real4 ? 9 : 17;
    return (code == 'F' || code == 'G') && d + k < 0;
}

// Fw.d: the value times 10**k, rounded to d decimals (ties to even on the
// exact binary value); the 0 before the point only where the width leaves
// room for it, or where d = 0; a negative value keeps its sign when it
// rounds to zero. w = 0 (F0.d) takes as few characters as the value needs,
// without that 0 unless d = 0; out must then hold f0_capacity(d, k)
// characters. d or k beyond f_digit_limit give asterisks (nothing for F0).
// With d + k < 0, and under Rounding::nearest, the runtime rounds on digits of
// its own, and so does this (edit_output.cpp, f_own_rounding): half-even on a buffer it
// may have cut short, ".1" where all digits fall away, no room for the 0 of an
// unrounded half.
// Returns the number of characters written.
inline constexpr int f_digit_limit = 1100;
constexpr int f0_capacity(int d, int k) noexcept { return 312 + (d > 0 ? d : 0) + (k > 0 ? k : 0); }
int edit_f(double v, int w, int d, int k, char* out, Kind kind = Kind::real8,
           Rounding rounding = Rounding::processor) noexcept;

// Ew.dEe and Ew.d with kP: k > 0 puts k digits before the point and
// d - k + 1 after it, k <= 0 writes 0. with -k zeros and d + k digits.
// The exponent takes e digits after E and its sign (asterisks when it
// does not fit); e <= 0 means no Ee, the default exponent of edit_e.
bool edit_e(double v, int w, int d, int e, int k, char* out, Kind kind = Kind::real8,
            Rounding rounding = Rounding::processor) noexcept;

// ESw.d[Ee]: one non-zero digit before the point (0 for zero), d after it;
// the scale factor does not apply.
void edit_es(double v, int w, int d, int e, char* out, Kind kind = Kind::real8,
             Rounding rounding = Rounding::processor) noexcept;

// Gw.d[Ee]: a value that rounds to d significant digits within
// 0.1 <= |r| < 10**d (and zero) is written as F(w-n).(d-x), x its digits
// before the point, followed by n blanks (n = 4, or e + 2 with Ee), the
// scale factor not applying; any other value as Ew.d[Ee] with it.
bool edit_g(double v, int w, int d, int e, int k, char* out, Kind kind = Kind::real8,
            Rounding rounding = Rounding::processor) noexcept;

// ENw.d[Ee]: 1 to 3 digits before the point, d after it, an exponent that is a multiple
// of 3; the scale factor does not apply. The runtime prints as many digits as its guess
// of the exponent asks for, which can be one off next to a power of ten: the field then
// takes one digit more and cuts it off, or one fewer and a 0 (edit_output.cpp, en_exponent_guess).
bool edit_en(double v, int w, int d, int e, char* out, Kind kind = Kind::real8,
             Rounding rounding = Rounding::processor) noexcept;

// Zero widths, which take as many characters as the value needs; each returns how many
// (-1 where E refuses the scale factor) and writes at most zero_width_capacity(d).
// E0.d, ES0.d and EN0.d (form 'E', 'S' or 'N'): an exponent of 0 is left out, any other
// takes its own number of digits, or e with Ee; d = 0 takes the kind's list-directed
// digits (17, or 9 for REAL(4)).
// G0 and G0.d: Gw.d without its blanks, in the F form or in E0.d's; G0 takes the kind's
// digits, less one for the E form under a positive scale factor.
// The 0 before a point stays only in fields of at most 25 characters (16 for REAL(4)).
constexpr int zero_width_capacity(int d) noexcept { return 400 + (d > 17 ? d : 17); }
int edit_e0(double v, char form, int d, int e, int k, char* out, Kind kind = Kind::real8,
            Rounding rounding = Rounding::processor) noexcept;
int edit_g0(double v, int d, int e, int k, char* out, Kind kind = Kind::real8,
            Rounding rounding = Rounding::processor) noexcept;

// Lw: w - 1 blanks, then T or F.
void edit_l(bool v, int w, char* out) noexcept;

// Input fields, BLANK='NULL', PAD='YES'.
//
// `field` holds the characters of the field that the record actually has:
// the w characters, or fewer when the record ends inside the field (an
// empty view when it ends before it). Do not pad a short field with
// blanks: the runtime tells "-" at the end of a record (an error in an
// integer field) from "-" followed by blanks (zero).
//
// A comma ends the field, as in a formatted external record: the
// characters from the comma on are not part of the value. The next field
// of the record then starts right after the comma, not w columns later;
// see field_extent. (Internal files do not do this; there a comma is just
// a bad character.)
enum class ReadStatus { ok, bad_real, bad_integer, integer_overflow };

// Fw.d input. Blanks are ignored; an all-blank or empty field is 0; without
// a decimal point the digits are scaled by 10**-d; an exponent starts with
// E, D or Q (any case) or with a bare sign; Inf, Infinity and NaN are
// accepted; values beyond the range become infinities or zeros.
// `out` is left unchanged on error.
ReadStatus read_f(std::string_view field, int d, double& out) noexcept;

// Iw input into INTEGER(4). A NUL character ends the field (the digits
// before it are the value). `out` is left unchanged on error.
ReadStatus read_i(std::string_view field, std::int32_t& out) noexcept;

// How many characters of `rest` (the record from the field's first
// column on) the field takes: up to and including the first comma among
// the first w characters, otherwise min(w, rest.size()).
std::size_t field_extent(std::string_view rest, int w) noexcept;

// The runtime's wording of each failure ("" for ok).
const char* read_status_text(ReadStatus) noexcept;

}  // namespace zeluser::edit
