// Edit descriptors against the GNU Fortran runtime: hand-picked tables of
// the cases that matter, then sweeps over golden files that our own Fortran
// programs in tests/oracle wrote with gfortran.
#include "frame/io/edit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bits.hpp"
#include "tests/support/golden.hpp"

namespace {

using namespace zeluser::edit;
using zeltest::bits_of;
using zeltest::from_bits;
using zeltest::golden;
using zeltest::hex;

// Runs an output function on a guarded buffer: it must write exactly w
// characters and touch nothing around them.
template <class F>
std::string guarded(int w, F&& write) {
    // Eight marks stand on each side of the field, which starts at offset 8. With w = 12 the
    // buffer has 28 characters: the field is 8 to 19 and the rear guard 20 to 27. A stray write is
    // seen only within those eight marks and only if it isn't itself a '#'.
    std::string buf(std::size_t(w) + 16, '#');
    write(buf.data() + 8);
    // These are EXPECT checks because a fatal ASSERT returns without a value and doesn't compile
    // in a function that returns a string. The field still comes back, so the caller's comparison
    // runs as well.
    EXPECT_EQ(buf.substr(0, 8), "########") << "wrote before the field";
    EXPECT_EQ(buf.substr(std::size_t(w) + 8), "########") << "wrote past the field";
    // Positions the writer skipped still hold '#', so a field written too short fails the caller's
    // text comparison.
    return buf.substr(8, std::size_t(w));
}

// Uses the short overload without exponent digits and scale factor. It drops any verdict on the
// descriptor, so a refused one such as E12.0 shows here only as a field of stars.
std::string e_field(double v, int w, int d) {
    return guarded(w, [&](char* p) { edit_e(v, w, d, p); });
}
// A negative m stands for plain Iw without a minimum digit count. That is not the same as m = 0: a
// zero value prints as "0" with m = -1 and as blanks with m = 0.
std::string i_field(std::int64_t v, int w, int m) {
    return guarded(w, [&](char* p) { edit_i(v, w, m, p); });
}
// List-directed items have a fixed width, so list_real takes no width argument; the constant sizes
// the guarded buffer and must agree with what the function writes.
std::string list_r(double v) {
    return guarded(list_real_width, [&](char* p) { list_real(v, p); });
}
std::string list_i(std::int32_t v) {
    return guarded(list_int_width, [&](char* p) { list_int(v, p); });
}

constexpr double inf = std::numeric_limits<double>::infinity();
// The underscore matters: a plain nan would clash in name lookup with the C library function of
// that name, which <cmath> can also declare globally.
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// List-directed items

TEST(ListInt, RightAlignedInElevenColumns) {
    struct Case { std::int32_t v; const char* text; };
    // Eleven columns are exactly what the longest 32-bit value needs, ten digits and a minus sign,
    // so no value can overflow the field and there is no row of stars.
    const Case cases[] = {
        {0, "          0"},
        {12345, "      12345"},
        {-1, "         -1"},
        {2147483647, " 2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(list_i(c.v), c.text) << c.v;
}

TEST(ListReal4, NineDigitsInSixteenColumns) {
    // WRITE(*,*) of REAL(4) values under gfortran, less the record's first blank
    struct Case { float v; const char* text; };
    // The texts show the value after rounding to single precision. Near 123456789 neighbouring
    // floats are 8 apart, so the literal becomes 123456792, and its nine digits fill the mantissa
    // and leave a bare point.
    const Case cases[] = {
        {1.5f, "  1.50000000    "},
        {0.1f, " 0.100000001    "},
        {1e-20f, "  9.99999968E-21"},
        {123456789.0f, "  123456792.    "},
        {0.0f, "  0.00000000    "},
        {-2.5e30f, " -2.49999996E+30"},
    };
    for (const Case& c : cases) {
        // The array has the exact item width and no room for a terminator, so the string below is
        // built from the pointer and sizeof rather than from a C string.
        char out[zeluser::edit::list_real4_width];
        zeluser::edit::list_real4(c.v, out);
        EXPECT_EQ(std::string(out, sizeof out), c.text) << c.v;
    }
}

TEST(ListReal, FixedAndExponentForms) {
    // Non-zero finite values carry 17 significant digits in either form: 210000 has 6 before the
    // point and 11 after it. In the fixed form five blanks at the end take the place of the
    // exponent, which keeps both forms at 25 columns.
    struct Case { double v; const char* text; };
    const Case cases[] = {
        // zero has one digit before the point and 16 after; the sign stays
        {0.0, "  0.0000000000000000     "},
        {-0.0, " -0.0000000000000000     "},
        // below 1: 17 decimals
        {0.5, " 0.50000000000000000     "},
        {-0.5, "-0.50000000000000000     "},
        {1.0, "  1.0000000000000000     "},
        {210000.0, "  210000.00000000000     "},
        {210000.0 / (1.0 - 0.09), "  230769.23076923075     "},
        // single-precision 0.05 and 1e-3 lie below 0.1
        {double(0.05f), "  5.0000000745058060E-002"},
        {1.0e-3, "  1.0000000000000000E-003"},
        // 0.1 is fixed, the double just below it is not
        {0.1, " 0.10000000000000001     "},
        {from_bits(0x3FB9999999999999), "  9.9999999999999992E-002"},
        // the largest double below 1e17 has 17 digits and a bare point
        {from_bits(0x4376345785D89FFF), "  99999999999999984.     "},
        {-from_bits(0x4376345785D89FFF), " -99999999999999984.     "},
        {1.0e17, "  1.0000000000000000E+017"},
        {1.2345678901234568e17, "  1.2345678901234568E+017"},
        {std::numeric_limits<double>::max(), "  1.7976931348623157E+308"},
        {-std::numeric_limits<double>::max(), " -1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "  4.9406564584124654E-324"},
        {-1.0e-300, " -1.0000000000000000E-300"},
        {1.0e100, "  1.0000000000000000E+100"},
        {inf, "                 Infinity"},
        {-inf, "                -Infinity"},
        {nan_, "                      NaN"},
        {-nan_, "                      NaN"},
    };
    // The label is the bit pattern because the default stream output has six digits and would
    // print 0.1 and the double just below it alike.
    for (const Case& c : cases) EXPECT_EQ(list_r(c.v), c.text) << hex(bits_of(c.v));
}

TEST(ListGolden, MatchesRuntime) {
    // " HEX16 item25" for reals, " I item11" for integers.
    int checked = 0;
    // Each line holds both the input and the expected text, so a new case needs no change here as
    // long as it keeps one of the two layouts.
    for (const std::string& line : golden("list_out.golden")) {
        SCOPED_TRACE(line);
        // The prefix can't be confused with a real's line, where the second character is a
        // hexadecimal digit and therefore not an I.
        if (line.compare(0, 3, " I ") == 0) {
            ASSERT_EQ(line.size(), 3u + list_int_width);
            // The eleven-column item serves twice: stol skips its leading blanks to get the value,
            // and the same text is then the expected output.
            std::int32_t v = std::int32_t(std::stol(line.substr(3)));
            EXPECT_EQ(list_i(v), line.substr(3));
        } else {
            // The 18 characters before the item are one blank, 16 hexadecimal digits and another
            // blank. The length is asserted first because the fixed offsets below depend on it; a
            // malformed line ends the test.
            ASSERT_EQ(line.size(), 18u + list_real_width);
            // The conversion has to be unsigned: the pattern of a negative value has its top bit
            // set and would be out of range for stoll.
            double v = from_bits(std::stoull(line.substr(1, 16), nullptr, 16));
            EXPECT_EQ(list_r(v), line.substr(18));
        }
        ++checked;
    }
    // Without this check an empty list of lines would pass, since the loop would compare nothing.
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------------------
// Ew.d and Iw[.m]

TEST(EditE, Fields) {
    // The mantissa lies between 0.1 and 1, which shifts the exponent by one: 1e-100 is 0.1000E-99
    // and still fits two exponent digits, while 1e100 is 0.1000+101 and needs three. With a
    // two-digit exponent the narrowest field is d + 5 columns, or d + 6 with a minus sign; for d =
    // 4 that is 9 and 10, and one column less gives stars.
    struct Case { double v; int w, d; const char* text; };
    const Case cases[] = {
        {210000.0, 12, 4, "  0.2100E+06"},
        {0.3, 12, 4, "  0.3000E+00"},
        {-210000.0, 12, 4, " -0.2100E+06"},
        {0.0, 12, 4, "  0.0000E+00"},
        {-0.0, 12, 4, " -0.0000E+00"},
        {double(1.0e30f), 12, 4, "  0.1000E+31"},
        // rounding that carries into the exponent
        {0.99995, 12, 4, "  0.1000E+01"},
        {0.99994999, 12, 4, "  0.9999E+00"},
        // ties go to even on the exact binary value
        {0.125, 12, 2, "    0.12E+00"},
        {0.375, 12, 2, "    0.38E+00"},
        {2.5, 12, 1, "     0.2E+01"},
        {9.5, 12, 1, "     0.1E+02"},
        // three-digit exponents drop the E
        {1.0e100, 12, 4, "  0.1000+101"},
        {1.0e-100, 12, 4, "  0.1000E-99"},
        {1.0e-300, 12, 4, "  0.1000-299"},
        {std::numeric_limits<double>::max(), 12, 4, "  0.1798+309"},
        {std::numeric_limits<double>::denorm_min(), 12, 4, "  0.4941-323"},
        // the leading zero goes first when the width is tight
        {210000.0, 10, 4, "0.2100E+06"},
        {210000.0, 9, 4, ".2100E+06"},
        {210000.0, 8, 4, "********"},
        {-210000.0, 11, 4, "-0.2100E+06"},
        {-210000.0, 10, 4, "-.2100E+06"},
        {-210000.0, 9, 4, "*********"},
        {0.3, 6, 1, ".3E+00"},
        {-0.5, 6, 1, "******"},
        // more digits than a double carries: its exact binary value
        {0.1, 40, 30, "    0.100000000000000005551115123126E+00"},
        {0.3, 25, 17, "  0.29999999999999999E+00"},
        // d = 0 is refused by the runtime
        {1.0, 12, 0, "************"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e_field(c.v, c.w, c.d), c.text) << c.v << " E" << c.w << "." << c.d;
}

TEST(EditE, InfinityAndNaNShortenToFit) {
    // The long word is used when it fits, 8 columns or 9 with the minus sign, then the short one
    // with 3 or 4, then stars. NaN prints without a sign, so both of its rows at width 12 expect
    // the same text.
    struct Case { double v; int w; const char* text; };
    const Case cases[] = {
        {inf, 12, "    Infinity"}, {inf, 8, "Infinity"}, {inf, 7, "    Inf"},
        {inf, 3, "Inf"},            {inf, 2, "**"},       {-inf, 12, "   -Infinity"},
        {-inf, 9, "-Infinity"},     {-inf, 8, "    -Inf"}, {-inf, 4, "-Inf"},
        {-inf, 3, "***"},           {nan_, 12, "         NaN"}, {-nan_, 12, "         NaN"},
        {nan_, 3, "NaN"},           {nan_, 2, "**"},
    };
    for (const Case& c : cases) EXPECT_EQ(e_field(c.v, c.w, 4), c.text) << c.v << " w=" << c.w;
}

TEST(EditI, Fields) {
    // The minus sign takes a column but does not count towards m: -29 under I6.3 is "-029", and
    // under I4.4 it would need five columns and becomes stars. The smallest 64-bit value is
    // included because its magnitude has no positive counterpart in the same type, so simply
    // negating it would overflow.
    struct Case { std::int64_t v; int w, m; const char* text; };
    const Case cases[] = {
        {1234, 8, -1, "    1234"},
        {123456789, 8, -1, "********"},
        {-1234567, 8, -1, "-1234567"},
        {-12345678, 8, -1, "********"},
        {29, 4, 4, "0029"},
        {-29, 4, 4, "****"},
        {-29, 6, 3, "  -029"},
        {0, 4, 4, "0000"},
        {0, 4, -1, "   0"},
        {0, 4, 0, "    "},
        {0, 1, 0, " "},
        {7, 4, 0, "   7"},
        {-9, 1, -1, "*"},
        {std::numeric_limits<std::int64_t>::min(), 20, -1, "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::min(), 19, -1, "*******************"},
        {5, 3, 5, "***"},  // m > w: the runtime stops; we mark the field
    };
    for (const Case& c : cases)
        EXPECT_EQ(i_field(c.v, c.w, c.m), c.text) << c.v << " I" << c.w << "." << c.m;
}

// The descriptors below: cases from format_out.golden, where gfortran wrote them, and
// the quirks the differential run (tests/oracle/diff) found.

std::string f_field(double v, int w, int d, int k = 0) {
    // A positive width is a fixed field, so the returned length must equal w. Width 0 is the F0.d
    // form, whose length depends on the value and is known only from the return value.
    if (w > 0) return guarded(w, [&](char* p) { EXPECT_EQ(edit_f(v, w, d, k, p), w); });
    // Guard marks are not used in this branch. The buffer is as large as f0_capacity promises for
    // d and k, and marks left in it would show up in the result if the returned length were too
    // long.
    std::string buf(std::size_t(f0_capacity(d, k)), '#');
    // edit_f runs while the argument of substr is evaluated, so the buffer is already filled when
    // substr copies from it.
    return buf.substr(0, std::size_t(edit_f(v, 0, d, k, buf.data())));
}

TEST(EditF, FieldsAndF0) {
    // The scale factor k multiplies the printed value by 10**k: 1.5 with k = 2 gives 150.000. With
    // k = -5 and three decimals, 1250 becomes 0.0125 and 1350 becomes 0.0135, both ties, which go
    // to the even digits 0.012 and 0.014. Width 0 picks the shortest form: no leading zero before
    // decimals, and Inf rather than Infinity.
    struct Case { double v; int w, d, k; const char* text; };
    const Case cases[] = {
        {0.5, 8, 3, 0, "   0.500"},
        {-0.0001, 8, 3, 0, "  -0.000"},   // the sign stays on a value that rounds to zero
        {-0.0, 8, 3, 0, "  -0.000"},
        {0.5, 4, 3, 0, ".500"},           // the 0 goes first when tight
        {-0.0001, 5, 3, 0, "-.000"},
        {-0.5, 4, 3, 0, "****"},
        {0.0, 1, 0, 0, "*"},              // d = 0 keeps its 0: "0."
        {0.0, 2, 0, 0, "0."},
        {123.0, 3, 0, 0, "***"},
        {0.125, 10, 2, 0, "      0.12"},  // ties to even on the exact value
        {2.5, 10, 0, 0, "        2."},
        {1.0005, 10, 3, 0, "     1.000"}, // just below the tie in binary
        {0.1, 30, 20, 0, "        0.10000000000000000555"},
        {inf, 10, 3, 0, "  Infinity"},
        {-inf, 5, 1, 0, " -Inf"},
        {nan_, 5, 1, 0, "  NaN"},
        {1.5, 10, 3, 2, "   150.000"},
        {1.5, 10, 3, -1, "     0.150"},
        {1250.0, 10, 3, -5, "     0.012"},  // a negative scale rounds whole digits, to even
        {1350.0, 10, 3, -5, "     0.014"},
        {0.5, 0, 3, 0, ".500"},
        {-0.5, 0, 3, 0, "-.500"},
        {0.5, 0, 0, 0, "0."},
        {-0.4, 0, 0, 0, "-0."},
        {1e20, 0, 3, 0, "100000000000000000000.000"},
        {0.25, 0, 2, 3, "250.00"},
        {inf, 0, 3, 0, "Inf"},
        {-inf, 0, 3, 0, "-Inf"},
        {nan_, 0, 3, 0, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f_field(c.v, c.w, c.d, c.k), c.text) << c.v << " " << c.k << "PF" << c.w << "." << c.d;
}

TEST(EditE, ExponentDigitsAndScaleFactors) {
    // An e of -1 means that the descriptor gives no exponent width. A positive k puts k digits
    // before the point and d - k + 1 after it and lowers the exponent by k: 12345 is 0.12345E+05,
    // so k = 2 gives 12.345E+03. A negative k puts -k zeros after the point and leaves d + k
    // digits: k = -2 gives 0.0012E+07.
    struct Case { double v; int w, d, e, k; const char* text; };
    const Case cases[] = {
        {1e5, 12, 4, 3, 0, " 0.1000E+006"},
        {1e5, 12, 4, 1, 0, "   0.1000E+6"},
        {1e10, 12, 4, 1, 0, "************"},  // the exponent does not fit in e digits
        {1e10, 12, 4, 0, 0, "  0.1000E+11"},  // E0: as many digits as needed
        {1e100, 12, 4, 0, 0, " 0.1000E+101"},
        {1e300, 12, 4, 4, 0, "0.1000E+0301"},
        {1e5, 10, 4, 3, 0, ".1000E+006"},
        {12345.0, 12, 4, -1, 1, "  1.2345E+04"},
        {12345.0, 12, 4, -1, 2, "  12.345E+03"},
        {12345.0, 12, 4, -1, 5, "  12345.E+00"},
        {12345.0, 12, 4, -1, -2, "  0.0012E+07"},
        {12345.0, 12, 4, -1, -3, "  0.0001E+08"},
        {0.0, 12, 4, -1, 1, "  0.0000E+00"},
        // the runtime's buffer cuts a three-digit exponent short at w = 5
        {2.219e-103, 5, 1, 1, 0, ".2E-9"},
        {1e-101, 5, 1, 0, 0, ".1E-9"},
        {1e-101, 6, 1, 1, 0, "******"},
        {inf, 12, 0, -1, 0, "    Infinity"},  // d = 0 is refused only for finite values
    };
    for (const Case& c : cases) {
        // The returned flag tells whether the descriptor is acceptable, not whether the value
        // fits: 1e10 with one exponent digit fills the field with stars and still returns true.
        std::string got = guarded(c.w, [&](char* p) { EXPECT_TRUE(edit_e(c.v, c.w, c.d, c.e, c.k, p)); });
        EXPECT_EQ(got, c.text) << c.v << " " << c.k << "PE" << c.w << "." << c.d << "E" << c.e;
    }
    // refused: k <= -d or k > d + 1
    for (int k : {-4, 6}) {
        // For d = 4 these are the first scale factors outside the limits; the table above accepts
        // -3 and 5. A refused descriptor still fills its field with stars.
        std::string got = guarded(12, [&](char* p) { EXPECT_FALSE(edit_e(12345.0, 12, 4, -1, k, p)); });
        EXPECT_EQ(got, "************") << k;
    }
    // The temporary string lives until the end of the full expression, so its twelve characters
    // are still there while edit_e writes to them.
    EXPECT_FALSE(edit_e(1.0, 12, 0, -1, 0, std::string(12, ' ').data()));
}

TEST(EditES, Fields) {
    // One digit always stands before the point, so there is no leading zero to drop: with d = 4
    // and a two-digit exponent ten columns are needed, and 1e5 in nine gives stars. Unlike the E
    // form with no scale factor, d = 0 is accepted here. Rounding 9.99995 carries into the
    // exponent and gives 1.0000E+01.
    struct Case { double v; int w, d, e; const char* text; };
    const Case cases[] = {
        {12345.0, 12, 4, -1, "  1.2345E+04"},
        {0.0, 12, 4, -1, "  0.0000E+00"},
        {-0.000123456, 12, 4, -1, " -1.2346E-04"},
        {1e5, 9, 4, -1, "*********"},
        {1e100, 12, 4, -1, "  1.0000+100"},
        {1e100, 12, 4, 3, " 1.0000E+100"},
        {100.0, 12, 0, -1, "      1.E+02"},
        {9.99995, 12, 4, -1, "  1.0000E+01"},
        {0.0, 20, 8, 0, "       0.00000000E+0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guarded(c.w, [&](char* p) { edit_es(c.v, c.w, c.d, c.e, p); }), c.text)
            << c.v << " ES" << c.w << "." << c.d << "E" << c.e;
}

TEST(EditG, FixedOrExponentForm) {
    // The fixed form leaves blanks where the exponent would stand, four by default, and the number
    // must fit in the rest: 12.5 at width 8 has four columns left for the five of "12.50" and
    // becomes stars. 9999.5 needs a fifth digit once rounded, so it takes the exponent form,
    // whereas 0.099995 reaches 0.1000 and stays fixed.
    struct Case { double v; int w, d, e, k; const char* text; };
    const Case cases[] = {
        {12345.0, 12, 4, -1, 0, "  0.1234E+05"},
        {1234.0, 12, 4, -1, 0, "   1234.    "},
        {0.1, 12, 4, -1, 0, "  0.1000    "},
        {0.09999, 12, 4, -1, 0, "  0.9999E-01"},
        {0.0, 12, 4, -1, 0, "   0.000    "},  // zero: F(w-4).(d-1)
        {0.0, 12, 1, -1, 0, "      0.    "},
        {9999.5, 12, 4, -1, 0, "  0.1000E+05"},
        {0.099995, 12, 4, -1, 0, "  0.1000    "},
        {inf, 12, 4, -1, 0, "    Infinity"},
        {12.5, 12, 4, 3, 0, "  12.50     "},  // Ee: e + 2 blanks
        {12.5, 8, 4, -1, 0, "********"},
        {12.5, 12, 4, -1, 2, "   12.50    "},  // the F form ignores the scale factor
        {1e7, 12, 4, -1, 2, "  10.000E+06"},
        {-5e10, 12, 0, -1, 1, "     -5.E+10"},
        // the choice between the forms is made in double arithmetic, not by rounding
        {-0.95, 11, 1, -1, 0, "    -1.    "},
        {from_bits(0xC0C387FFFFFBCE42), 18, 10, 3, 0, " -10000.00000     "},
        {4.2e-103, 5, 1, 0, 0, "*****"},  // G's buffer is wider than E's
    };
    for (const Case& c : cases) {
        // As with edit_e, true means that the descriptor was accepted; the rows that expect stars
        // return true too.
        std::string got = guarded(c.w, [&](char* p) { EXPECT_TRUE(edit_g(c.v, c.w, c.d, c.e, c.k, p)); });
        EXPECT_EQ(got, c.text) << c.v << " " << c.k << "PG" << c.w << "." << c.d << "E" << c.e;
    }
    // Without a scale factor d = 0 is refused for zero as well as for an ordinary value, although
    // the table above accepts it for -5e10 with k = 1.
    for (double v : {12.5, 0.0}) EXPECT_FALSE(edit_g(v, 12, 0, -1, 0, std::string(12, ' ').data())) << v;
}

TEST(EditLAndI0, Fields) {
    EXPECT_EQ(guarded(5, [](char* p) { edit_l(true, 5, p); }), "    T");
    EXPECT_EQ(guarded(1, [](char* p) { edit_l(false, 1, p); }), "F");
    // With no width there is nothing to pad, yet zero with m = 0 still gives one blank rather than
    // no text. The last row has 22 digits and a sign, so the capacity for a given m must leave
    // room beyond m itself.
    struct Case { std::int64_t v; int m; const char* text; };
    const Case cases[] = {
        {0, -1, "0"}, {-42, -1, "-42"}, {0, 0, " "}, {-5, 3, "-005"}, {7, 0, "7"},
        {std::numeric_limits<std::int64_t>::min(), 22, "-0009223372036854775808"},
    };
    for (const Case& c : cases) {
        std::string buf(std::size_t(i0_capacity(c.m)), '#');
        // edit_i0 returns the number of characters written; the rest of the buffer is marks and is
        // cut off before the comparison.
        EXPECT_EQ(buf.substr(0, std::size_t(edit_i0(c.v, c.m, buf.data()))), c.text) << c.v << " I0." << c.m;
    }
}

TEST(EditOutput, NonPositiveWidthWritesNothing) {
    // A negative width turned into an unsigned length becomes a huge count, so the functions have
    // to deal with w <= 0 before they use it as a size. The pointer is at the first mark, so a
    // write of even one blank or star shows.
    std::string buf(8, '#');
    edit_e(1.0, 0, 4, buf.data());
    edit_e(1.0, -3, 4, buf.data());
    edit_i(1, 0, -1, buf.data());
    edit_i(1, -2, 1, buf.data());
    EXPECT_EQ(buf, "########");
}

TEST(EditGolden, MatchesRuntime) {
    // "E w d HEX16 |field|" and "I w m value |field|"
    int checked = 0;
    for (const std::string& line : golden("edit_out.golden")) {
        SCOPED_TRACE(line);
        std::size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos);
        ASSERT_EQ(line.back(), '|');
        // Cuts out the text between the two bars: for "I 8 -1 1234 |    1234|" the first bar is at
        // 12 and the size is 22, which leaves 22 - 12 - 2 = 8 characters. Taking a substring keeps
        // the blanks that stream extraction would skip.
        std::string want = line.substr(bar + 1, line.size() - bar - 2);
        std::istringstream head(line.substr(0, bar));
        char kind;
        int w, d;
        head >> kind >> w >> d;
        // Catches a line whose width and text disagree before the text is blamed on the edit
        // function.
        ASSERT_EQ(want.size(), std::size_t(w));
        if (kind == 'E') {
            std::string h;
            // The bits are read as a word and converted by from_bits, so the tested double is
            // exactly the one in the file, with no decimal rounding on the way.
            head >> h;
            EXPECT_EQ(e_field(from_bits(std::stoull(h, nullptr, 16)), w, d), want);
        } else {
            long long v;
            head >> v;
            EXPECT_EQ(i_field(v, w, d), want);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------------------
// Fw.d and Iw input

constexpr std::uint64_t untouched = 0xC0C81C8000000000;  // -12345.0

// bits is what the variable must hold after the call, on failure too: the rows with a bad status
// expect the start value back.
struct ReadF { const char* field; int d; ReadStatus status; std::uint64_t bits; };

void check_read_f(const ReadF& c) {
    // The variable starts from a recognisable value, so a read that fails but still stores
    // something is caught.
    double x = from_bits(untouched);
    ReadStatus s = read_f(c.field, c.d, x);
    EXPECT_EQ(s, c.status) << '[' << c.field << "] d=" << c.d;
    // Bit patterns are compared because == would take -0 for +0 and would never accept a NaN as
    // equal to itself.
    EXPECT_EQ(hex(bits_of(x)), hex(c.bits)) << '[' << c.field << "] d=" << c.d;
}

constexpr auto ok = ReadStatus::ok;
constexpr auto bad_r = ReadStatus::bad_real;
constexpr auto bad_i = ReadStatus::bad_integer;
constexpr auto ovf = ReadStatus::integer_overflow;
constexpr std::uint64_t pzero = 0, nzero = 0x8000000000000000;
constexpr std::uint64_t pinf = 0x7FF0000000000000, ninf = 0xFFF0000000000000;
constexpr std::uint64_t pnan = 0x7FF8000000000000, nnan = 0xFFF8000000000000;

TEST(ReadF, NumbersBlanksAndScale) {
    // d counts implied decimals and applies only when the field has no point: "123" with d = 3 is
    // 0.123, and "123E2" is 123 * 100 / 1000 = 12.3, the same bits as the row with a written
    // point. A minus sign before a zero or a lone point is kept as -0.
    const ReadF cases[] = {
        {"210000.             ", 0, ok, 0x4109A28000000000},
        {"                 0.3", 0, ok, 0x3FD3333333333333},
        {"", 0, ok, pzero},
        {"                    ", 0, ok, pzero},
        {"1 2 3", 0, ok, 0x405EC00000000000},        // 123: blanks vanish
        {"1 . 5", 0, ok, 0x3FF8000000000000},
        {"123", 3, ok, 0x3FBF7CED916872B0},          // no point: scaled by d
        {"12.3", 3, ok, 0x402899999999999A},         // a point wins over d
        {"123E2", 3, ok, 0x402899999999999A},        // scale applies with an exponent
        {"-123", 3, ok, 0xBFBF7CED916872B0},
        {"- 2.1", 0, ok, 0xC000CCCCCCCCCCCD},
        {"0.05", 0, ok, 0x3FA999999999999A},
        {"00000000000000000001", 0, ok, 0x3FF0000000000000},
        {"-0", 0, ok, nzero},
        {".", 0, ok, pzero},
        {"-.", 0, ok, nzero},
        {"1.2.3", 0, bad_r, untouched},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

TEST(ReadF, Exponents) {
    // A sign after the mantissa starts an exponent even without a letter, so "-5+1" is -50. The
    // limit applies after d is subtracted: "1e10002" with d = 3 comes to 9999 and passes, while
    // "1e-9997" comes to -10000 and is refused. The limit applies to a zero mantissa too. In the
    // last row 4294967297 wraps to 1, which gives 10.
    const ReadF cases[] = {
        {"2.1+5", 0, ok, 0x4109A28000000000},
        {"2.1-5", 0, ok, 0x3EF6052502EEC7C9},
        {"2.1e5", 0, ok, 0x4109A28000000000},
        {"2.1D5", 0, ok, 0x4109A28000000000},
        {"2.1q5", 0, ok, 0x4109A28000000000},
        {"2.1 e 5", 0, ok, 0x4109A28000000000},
        {"1e5 5", 0, ok, 0x4B5A19E96A19FC41},        // 1e55
        {"1e+ ", 0, ok, 0x3FF0000000000000},         // a sign and a blank: exponent 0
        {"1+ ", 0, ok, 0x3FF0000000000000},
        {"1e", 0, bad_r, untouched},
        {"1e ", 0, bad_r, untouched},
        {"1+", 0, bad_r, untouched},
        {"1e+", 0, bad_r, untouched},
        {"1e5e5", 0, bad_r, untouched},
        {"e5", 0, ok, pzero},                        // no mantissa digits at all
        {"-e5", 0, ok, nzero},
        {"--1", 0, ok, nzero},                       // the second sign starts the exponent
        {"++", 0, bad_r, untouched},
        {"-5+1", 0, ok, 0xC049000000000000},
        // range: infinities and zeros, no error
        {"1e999", 0, ok, pinf},
        {"-1e999", 0, ok, ninf},
        {"1e-999", 0, ok, pzero},
        {"4.9e-324", 0, ok, 0x0000000000000001},
        {"2e-324", 0, ok, pzero},
        // an exponent beyond 9999 after the scale is refused, with the
        // runtime's 32-bit wrap-around
        {"1e9999", 0, ok, pinf},
        {"1e10000", 0, bad_r, untouched},
        {"0e99999", 0, bad_r, untouched},
        {"1e-9997", 3, bad_r, untouched},
        {"1e10002", 3, ok, pinf},
        {"1e2147483648", 0, ok, pzero},
        {"1e4294967297", 0, ok, 0x4024000000000000},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

TEST(ReadF, SignAlone) {
    // A sign that ends the field is +0, whatever the sign.
    const ReadF cases[] = {
        {"-", 0, ok, pzero}, {"- ", 0, ok, pzero}, {" -  ", 0, ok, pzero}, {"+", 0, ok, pzero},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

TEST(ReadF, InfinityAndNaN) {
    // Only the complete words count, in any case of letters, and a blank inside them is an error
    // although blanks inside numbers vanish. A minus sign before NaN sets the sign bit on input,
    // even though the output functions print NaN without one.
    const ReadF cases[] = {
        {"Inf", 0, ok, pinf},
        {"inf", 0, ok, pinf},
        {"INFINITY", 0, ok, pinf},
        {"-Infinity", 0, ok, ninf},
        {"- Inf", 0, ok, ninf},
        {"Inf 1", 0, ok, pinf},       // after a blank, letters and digits are ignored
        {"Inf inity", 0, ok, pinf},
        {"Infin", 0, bad_r, untouched},
        {"Inf5", 0, bad_r, untouched},
        {"infinityx", 0, bad_r, untouched},
        {"In f", 0, bad_r, untouched},
        {"Inf x(", 0, bad_r, untouched},
        {"NaN", 0, ok, pnan},
        {"-NaN", 0, ok, nnan},
        {"NaN(abc)", 0, ok, pnan},
        {"NaN()", 0, ok, pnan},
        {"NaN(a)b", 0, ok, pnan},
        {"NaN((", 0, ok, pnan},       // the second paren may be either
        {"NaN (x(", 0, ok, pnan},
        {"NaN(", 0, bad_r, untouched},
        {"NaN(1.5)", 0, bad_r, untouched},
        {"NaN(ab c)", 0, bad_r, untouched},
        {"NaN(a)(", 0, bad_r, untouched},
        {"NaN (a", 0, bad_r, untouched},
        {"nanx", 0, bad_r, untouched},
        {"- -Inf", 0, bad_r, untouched},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

TEST(ReadF, CommaEndsTheFieldOtherCharactersAreBad) {
    // What stands before the comma is judged as if the field ended there: nothing gives zero, and
    // "1.5e" is bad for its unfinished exponent. Characters after the comma are not looked at.
    const ReadF cases[] = {
        {"1.5,2.5", 0, ok, 0x3FF8000000000000},
        {",1.5", 0, ok, pzero},
        {"1.5e,1", 0, bad_r, untouched},
        {"Inf,", 0, ok, pinf},
        {"1.5;2", 0, bad_r, untouched},
        {"1\t2", 0, bad_r, untouched},  // a tab is not a blank
        {"\t1.5", 0, bad_r, untouched},
        {"1.5 x", 0, bad_r, untouched},
        {"0x10", 0, bad_r, untouched},
        {"1_5", 0, bad_r, untouched},
        {"5\xc3\xa9", 0, bad_r, untouched},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

TEST(ReadF, ManyDigitsRoundCorrectly) {
    // 1 + 2**-53 exactly is a tie (to even: 1); any further non-zero digit,
    // however far out, tips it up.
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    // The deciding digit comes after 760 zeros, so a reader that keeps a fixed number of digits
    // must still remember that something non-zero followed them.
    const std::string up = tie + std::string(760, '0') + "1";
    const std::string big = "1" + std::string(400, '0');
    // The digit stands for 1e-401, which alone would underflow to zero; together with the exponent
    // 400 the value is 0.1. Position and exponent must therefore be combined before anything is
    // converted.
    const std::string tiny = "0." + std::string(400, '0') + "1e400";
    // The rows hold pointers into the strings above, so those strings have to stay alive and
    // unchanged until the loop is done. The last two rows lie on either side of the midpoint
    // between the largest double and the next power of two, so one rounds down to the largest
    // double and the other to infinity.
    const ReadF cases[] = {
        {tie.c_str(), 0, ok, 0x3FF0000000000000},
        {up.c_str(), 0, ok, 0x3FF0000000000001},
        {big.c_str(), 0, ok, pinf},
        {tiny.c_str(), 0, ok, 0x3FB999999999999A},
        {"1.797693134862315807e308", 0, ok, 0x7FEFFFFFFFFFFFFF},
        {"1.797693134862315808e308", 0, ok, pinf},
    };
    for (const ReadF& c : cases) check_read_f(c);
}

struct ReadI { const char* field; ReadStatus status; std::int32_t v; };

void check_read_i(const ReadI& c) {
    // No successful row expects -12345, so a value left unstored can't pass for a result.
    std::int32_t v = -12345;
    EXPECT_EQ(read_i(c.field, v), c.status) << '[' << c.field << ']';
    EXPECT_EQ(v, c.v) << '[' << c.field << ']';
}

TEST(ReadI, Fields) {
    // Blanks are dropped before the range is judged, so "2147483647 0" is one eleven-digit number
    // and overflows, while leading zeros do not count against the range. The negative limit is one
    // larger than the positive one. Unlike in a real field, a second sign is an error.
    const ReadI cases[] = {
        {"         1", ok, 1},
        {"", ok, 0},
        {"          ", ok, 0},
        {"  -  12 ", ok, -12},
        {"+5", ok, 5},
        {"1 2 3", ok, 123},
        {"-0", ok, 0},
        {"2147483647", ok, 2147483647},
        {"-2147483648", ok, std::numeric_limits<std::int32_t>::min()},
        {"-00000002147483648", ok, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", ovf, -12345},
        {"-2147483649", ovf, -12345},
        {"99999999999999999999", ovf, -12345},
        {"2147483647 0", ovf, -12345},
        {"9999999999x", ovf, -12345},   // overflow is seen before the bad character
        {"x9999999999", bad_i, -12345},
        {"1.0", bad_i, -12345},
        {"1e3", bad_i, -12345},
        {"Inf", bad_i, -12345},
        {"1\t2", bad_i, -12345},
        {"--1", bad_i, -12345},
        {"5+", bad_i, -12345},
        // a sign that ends the field is bad, one followed by blanks is 0
        {"-", bad_i, -12345},
        {"- ", ok, 0},
        {"+ ", ok, 0},
        // a comma ends the field
        {"1,2", ok, 1},
        {",1", ok, 0},
        {"-,", bad_i, -12345},
        {"- ,", ok, 0},
    };
    for (const ReadI& c : cases) check_read_i(c);
}

TEST(ReadI, ANulCharacterEndsTheField) {
    // The field is a string_view because a plain C string would end at the NUL and the characters
    // after it would never reach read_i.
    struct Case { std::string_view field; ReadStatus status; std::int32_t v; };
    using namespace std::string_view_literals;
    // In "5\08" the escape ends before the 8, which is not an octal digit, so the field is 5, NUL,
    // 8 and reads as 5. A sign followed by a NUL gives 0, as with a blank, whereas a sign that is
    // the last character of the field is bad.
    const Case cases[] = {
        {"58\0"sv, ok, 58},     {"5\08"sv, ok, 5},        {"\0"sv, ok, 0},
        {"-\0"sv, ok, 0},       {" - \0 5"sv, ok, 0},     {"58\0 x"sv, ok, 58},
        {"1\0,2"sv, ok, 1},     {"9999999999\0"sv, ovf, -12345}, {"x\0"sv, bad_i, -12345},
    };
    for (const Case& c : cases) {
        std::int32_t v = -12345;
        // The label is the length because the field itself contains NUL characters, which would
        // garble the message.
        EXPECT_EQ(read_i(c.field, v), c.status) << c.field.size();
        EXPECT_EQ(v, c.v) << c.field.size();
    }
    double x = 0;
    EXPECT_EQ(read_f("1.5\0"sv, 0, x), bad_r);  // in a real field it is a bad character
}

TEST(ReadStatusText, RuntimeWording) {
    EXPECT_STREQ(read_status_text(ok), "");
    // ReadGolden compares the same texts with the message column of its golden file, so a changed
    // wording breaks both tests.
    EXPECT_STREQ(read_status_text(bad_r), "Bad value during floating point read");
    EXPECT_STREQ(read_status_text(bad_i), "Bad value during integer read");
    EXPECT_STREQ(read_status_text(ovf), "Value overflowed during integer read");
}

TEST(FieldExtent, CommaShortensTheField) {
    struct Case { const char* rest; int w; std::size_t n; };
    // The count includes the comma that ends the field, so it is how far to advance in the record:
    // 4 for "1.5,2.5", three characters and the comma. A comma is looked for only among the first
    // w characters, and the count never goes past the end of the record.
    const Case cases[] = {
        {"1.5,2.5", 20, 4},      // the next field starts at "2.5"
        {"0.05,2,2", 20, 5},
        {",,", 20, 1},
        {"12345678901234567890123", 20, 20},
        {"1,2345678", 5, 2},
        {"12345,678", 5, 5},     // the comma lies beyond the field
        {"12", 10, 2},           // the record ends inside the field
        {"", 10, 0},
        {"abc", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(field_extent(c.rest, c.w), c.n) << c.rest << " w=" << c.w;
}

TEST(ReadGolden, MatchesRuntime) {
    // "F w d|text|iostat|iomsg|HEX16" and "I w 0|text|iostat|iomsg|value";
    // the text is the whole record, so the field is its first w characters.
    int checked = 0;
    for (const std::string& line : golden("read_in.golden")) {
        SCOPED_TRACE(line);
        std::size_t b1 = line.find('|');
        // The last three bars are found from the right because the record text in the second
        // column may itself contain a bar; the first column has none, so its end is found from the
        // left.
        std::size_t b4 = line.rfind('|');
        std::size_t b3 = line.rfind('|', b4 - 1);
        std::size_t b2 = line.rfind('|', b3 - 1);
        ASSERT_TRUE(b1 != std::string::npos && b1 < b2);
        std::istringstream head(line.substr(0, b1));
        char kind;
        int w, d;
        head >> kind >> w >> d;
        // Both views refer to the characters of line, which outlives them. Calling substr on the
        // string itself would make a temporary and leave the view dangling.
        std::string_view field = std::string_view(line).substr(b1 + 1, b2 - b1 - 1);
        // A record shorter than w gives a shorter field, since substr stops at the end; no blanks
        // are added.
        field = field.substr(0, std::size_t(w));
        int ios = std::stoi(line.substr(b2 + 1, b3 - b2 - 1));
        std::string msg = line.substr(b3 + 1, b4 - b3 - 1);
        std::string result = line.substr(b4 + 1);
        ReadStatus s;
        std::string got;
        if (kind == 'F') {
            // The same start values as in the tables are used here. After a failed read the result
            // column is compared as well, so it has to show this value if the read leaves the
            // variable alone.
            double x = from_bits(untouched);
            s = read_f(field, d, x);
            got = hex(bits_of(x));
        } else {
            std::int32_t v = -12345;
            s = read_i(field, v);
            got = std::to_string(v);
        }
        // Only success or failure is taken from the runtime's status number; the kind of error is
        // checked through the message.
        EXPECT_EQ(s == ok, ios == 0);
        EXPECT_EQ(read_status_text(s), msg);
        EXPECT_EQ(got, result);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
