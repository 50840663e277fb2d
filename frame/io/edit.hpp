// Fortran edit descriptors as the GNU Fortran 12 runtime applies them:
// list-directed items, Iw[.m] and Ew.d output, Fw.d and Iw input.
// Pure functions on caller buffers: no allocation, no locale, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeluser::edit {

// List-directed items as WRITE(u,*) writes them.
inline constexpr int list_int_width = 11;   // INTEGER(4)
inline constexpr int list_real_width = 25;  // REAL(8), 1PG25.17E3 form

// Writes exactly 11 characters, right-aligned, no plus sign.
void list_int(std::int32_t v, char out[list_int_width]) noexcept;

// Writes exactly 25 characters. 0.1 <= |v| < 1e17 and zero: 17 significant
// digits in fixed notation, right-aligned in 20, then 5 blanks; otherwise
// d.ddddddddddddddddE+ddd right-aligned. NaN, Infinity, -Infinity
// right-aligned.
void list_real(double v, char out[list_real_width]) noexcept;

// Output edit descriptors; each writes exactly w characters into out
// (nothing when w <= 0), asterisks when the value does not fit.

// Iw when m < 0, Iw.m otherwise (at least m digits, leading zeros; a zero
// value with m == 0 gives blanks). m > w gives asterisks.
void edit_i(std::int64_t v, int w, int m, char* out) noexcept;

// Ew.d with the default exponent: [-][0].dddd followed by E+dd, or +ddd
// when the exponent has three digits. The leading 0 is written only when
// the width leaves room for it. d <= 0 gives asterisks.
void edit_e(double v, int w, int d, char* out) noexcept;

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

// Iw input into INTEGER(4). `out` is left unchanged on error.
ReadStatus read_i(std::string_view field, std::int32_t& out) noexcept;

// How many characters of `rest` (the record from the field's first
// column on) the field takes: up to and including the first comma among
// the first w characters, otherwise min(w, rest.size()).
std::size_t field_extent(std::string_view rest, int w) noexcept;

// The runtime's wording of each failure ("" for ok).
const char* read_status_text(ReadStatus) noexcept;

}  // namespace zeluser::edit
