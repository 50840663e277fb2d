// Output formats in the GNU Fortran runtime's syntax, "(5X,A,1P3E12.4,T40,/,2PE12.4E3)":
// a cursor that walks a format the way the runtime does for a WRITE, one step at a time,
// with repeat counts, nested groups and reversion to the last group of the outermost level.
// Blanks are insignificant outside quoted strings, as in the runtime ("I1 0" is I10).
// Numbers wrap around at 32 bits as the runtime's do: a repeat count of 4294967297 is 1,
// one of 2147483648 is negative and repeats its element no time.
// No I/O; a cursor allocates only for groups nested deeper than it holds inline. Errors
// carry the runtime's wording and the column its caret would point at.
#pragma once

#include <new>
#include <string_view>

#include "zeluser/io.hpp"

namespace zeluser::format {

enum class Op : unsigned char {
    text,        // a quoted string: `text` without its quotes, doubled quotes still doubled
    blanks,      // nX
    record_end,  // n slashes
    scale,       // kP
    tab,         // Tn, TLn, TRn: code 'T', 'L', 'R', n
    colon,       // :
    data,        // A, I, F, E, ES, G, L with their widths
    end,         // the closing parenthesis of the whole format
};

struct Step {
    Op op = Op::end;
    char code = 0;   // data: 'A', 'I', 'F', 'E', 'S' (ES), 'N' (EN), 'G', 'L'; tab: see Op
    char quote = 0;  // text: the quote character
    int w = -1, d = -1, e = -1;  // -1 where the descriptor has none
    int n = 0;       // blanks (negative: to the left), record ends, scale factor, tab
    int column = 0;  // 1-based column of the last character of the descriptor's name
    std::string_view text;
};

struct Error {
    const char* message = nullptr;  // nullptr: no error
    int column = 0;                 // 0: the runtime shows no caret
    char element = 0;               // stands for the %c of "Unexpected element '%c' in format"
};

// Where a FormattedWrite stands in its format; it lives in the object's own room for it
// (FormattedWrite::cursor), so a write takes no memory for it.
struct Cursor {
    struct Group {
        int start;  // just after the group's "("
        int left;   // repeats still to come
    };
    static constexpr int inline_depth = 32;  // deeper formats take their groups from the heap
    const char* text = nullptr;  // nullptr: builder calls only
    int size = 0;
    int position = 0;
    int depth = 0;
    int reversion = -1;       // the last group of the outermost level: its start ...
    int reversion_count = 1;  // ... and repeat count
    int repeat_left = 0;      // further uses of the descriptor last returned
    bool data_this_pass = false;
    char code = 0;
    int w = -1, d = -1, e = -1, column = 0;
    Group* groups = inline_groups;
    Group inline_groups[inline_depth];
};
static_assert(sizeof(Cursor) == cursor_size && alignof(Cursor) <= 8, "FormattedWrite's room for its cursor must fit it");

// Checks the whole format, as the runtime does before the first item; `depth` is the
// deepest nesting of its groups.
Error check(std::string_view format, int& depth) noexcept;

// Starts a cursor on a format that passed check() with that depth. False when the groups
// do not fit inline and there is no memory for them.
bool start(Cursor& c, std::string_view format, int depth) noexcept;

// Gives back what start() took.
void finish(Cursor& c) noexcept;

// The next step. After Op::end the caller either stops or calls revert().
Step next(Cursor& c) noexcept;

// Rescans from the last group of the outermost level (or the whole format).
void revert(Cursor& c) noexcept;

// "Insufficient data descriptors in format after reversion" and the other texts that are
// not about one place in the format.
inline constexpr const char* no_data_descriptor = "Insufficient data descriptors in format after reversion";
// Ours, for what the runtime has and this library does not.
inline constexpr const char* not_supported = "Edit descriptor not supported by this library";

}  // namespace zeluser::format

namespace zeluser {
inline format::Cursor& FormattedWrite::cursor() noexcept { return *std::launder(reinterpret_cast<format::Cursor*>(cursor_)); }
}  // namespace zeluser
