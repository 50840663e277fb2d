// Formatted records against the GNU Fortran runtime: WRITE statements with a format
// string or builder calls, and READ statements on records with carriage returns, NUL
// characters and short records, compared with golden files that our own Fortran programs
// in tests/oracle wrote with gfortran. The I/O layer is linked in directly and writes to
// files of the working directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/io/output.hpp"
#include "frame/io/units.hpp"
#include "zeluser/io.hpp"

#include "tests/support/bits.hpp"
#include "tests/support/golden.hpp"

namespace {

using zeltest::from_hex;
using zeltest::golden;

namespace io = zeluser::io;
using zeluser::FormattedRead;
using zeluser::FormattedWrite;
using ::testing::ExitedWithCode;

// The whole of standard error, byte for byte (a plain string would be a regular expression).
::testing::Matcher<const std::string&> StrEq(const std::string& s) { return ::testing::Matcher<const std::string&>(s); }

// Both the unit number and the file name appear in the text that fatal() builds, so the tests open
// files and state expected messages from these same constants. The names are relative and resolve
// inside the directory SetUp enters.
constexpr int out_unit = 31, in_unit = 30;
const std::string out_file = "format_test_out.txt", in_file = "format_test_in.txt";

// Empty fields are kept, which the golden lines depend on: "|(3X)" gives an empty type list and
// the format, and "C|(3X,A)|" gives a third, empty part that is the item. An empty string gives
// one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return parts;
        start = p + 1;
    }
}

// Binary mode keeps carriage returns and line ends as they are on disk. A file that cannot be
// opened gives an empty string, which records_of turns into "0:".
std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The length comes from the view, so contents with NUL characters are written whole, and binary
// mode keeps a lone line feed from being translated.
void write_file(const std::string& name, std::string_view contents) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
}

// "N:rec|rec|..." of the file the library wrote: its records, split at line ends.
std::string records_of(const std::string& file) {
    // With a one-character line end, "ab" and an empty record are stored as "ab\n\n" and come back
    // as "2:ab|". The leading count tells no records, "0:", from one empty record, "1:".
    std::vector<std::string> records;
    std::string rec;
    for (std::size_t k = 0; k < file.size(); ++k) {
        if (file.compare(k, io::line_end.size(), io::line_end) == 0) {
            records.push_back(rec);
            rec.clear();
            // The loop's own increment steps over the last character of the line end, so only the
            // others are skipped here: none for LF, one for CR LF.
            k += io::line_end.size() - 1;
        } else {
            rec += file[k];
        }
    }
    // Characters after the last line end are still in rec and are not counted, so a final record
    // without its line end shows up as a difference from the golden result.
    std::string out = std::to_string(records.size()) + ":";
    for (std::size_t k = 0; k < records.size(); ++k) out += (k ? "|" : "") + records[k];
    return out;
}

// The I/O layer's fatal message for a unit, with the runtime's message lines ("~" in the
// golden files). A death test reads standard error as text: CR LF arrives as LF.
std::string fatal(int unit, const std::string& file, std::string message) {
    for (char& c : message)
        if (c == '~') c = '\n';
    // The death tests compare this text exactly with all of standard error, so any extra output
    // from the child process fails the case as well.
    return "zeluser: I/O error on unit " + std::to_string(unit) + ", file '" + file + "': " + message + "\n";
}

// Values read are compared by their bits rather than as rounded decimals, so a difference in the
// last place is noticed.
std::string hex(double x) { return zeltest::hex(zeltest::bits_of(x)); }

// Gives each test a directory of its own and makes it the working directory, so the fixed relative
// file names do not collide between tests. The working directory belongs to the whole process, so
// TearDown has to put the old one back.
class FormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zeluser_format_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
        // Must be taken before the change of directory below, since TearDown returns to this path.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leave the directory first, then delete it. The error_code overload keeps a failed
        // cleanup from throwing out of TearDown.
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // What one WRITE leaves in a fresh file, as "N:rec|rec".
    std::string written(const std::function<void()>& write) {
        // A test calls this many times with the same name, so the file of the previous case is
        // removed first. Removing a file that does not exist is not an error here.
        std::filesystem::remove(out_file);
        io::open_file(out_unit, out_file, io::Access::read_write);
        // The callbacks create their FormattedWrite as a local object, so its destructor has run
        // before the unit is closed and the file is read back. In a death test the process ends
        // during this step, in the child, and the parent never opens the unit.
        write();
        io::close_unit(out_unit);
        return records_of(read_file(out_file));
    }

    std::filesystem::path dir_, previous_;
};

// One golden WRITE case: the items' types, the format, the items.
struct WriteCase {
    std::string types, format;
    std::vector<std::string> items;
    std::string result;  // "N:records" or "!message"
};

// Splits "types|format|item|item=>result". The line needs the arrow and at least one bar before
// it, and neither the format nor an item may contain a bar.
WriteCase parse_write_case(const std::string& line) {
    WriteCase c;
    std::size_t arrow = line.find("=>");
    std::vector<std::string> parts = split(line.substr(0, arrow), '|');
    c.types = parts[0];
    c.format = parts[1];
    c.items.assign(parts.begin() + 2, parts.end());
    c.result = line.substr(arrow + 2);
    return c;
}

// The type letters drive the loop, so there must be an item for each letter. All items go through
// one writer and so form one WRITE statement, even when the format is used more than once.
void write_items(const WriteCase& c) {
    FormattedWrite w(out_unit, c.format);
    for (std::size_t k = 0; k < c.types.size(); ++k) {
        const std::string& v = c.items[k];
        switch (c.types[k]) {
            case 'I': w << std::int64_t(std::stoll(v)); break;
            case 'R': w << from_hex(v); break;
            case 'F': {
                // The eight hexadecimal digits are the bits of a float: 3F733333 is 0.95f. The
                // item is passed on as a float, not widened, because single and double precision
                // values can print differently.
                std::uint32_t b = std::uint32_t(std::stoul(v, nullptr, 16));
                float f;
                std::memcpy(&f, &b, sizeof f);
                w << f;
                break;
            }
            case 'L': w << (v == "T"); break;
            default: w << std::string_view(v); break;
        }
    }
}

TEST_F(FormatTest, FormatStringsWriteAsTheRuntime) {
    for (const std::string& line : golden("format_out.golden")) {
        SCOPED_TRACE(line);
        WriteCase c = parse_write_case(line);
        // A leading '!' marks a case that must end the process. The rest of the result is the
        // message, with "~" for line breaks.
        if (c.result[0] == '!') {
            EXPECT_EXIT(written([&] { write_items(c); }), ExitedWithCode(2),
                        StrEq(fatal(out_unit, out_file, c.result.substr(1))));
        } else {
            EXPECT_EQ(written([&] { write_items(c); }), c.result);
        }
    }
}

// The builder calls of a golden case's format, for the cases where both ways exist.
TEST_F(FormatTest, BuilderCallsWriteWhatTheirFormatWrites) {
    // The key is the golden line's text before the arrow, unchanged, so the keys in the table
    // below must match it character for character.
    std::map<std::string, std::string> result;  // key: types|format|items
    for (const std::string& line : golden("format_out.golden")) {
        std::size_t arrow = line.find("=>");
        result[line.substr(0, arrow)] = line.substr(arrow + 2);
    }
    using W = FormattedWrite;
    struct Case {
        std::string key;
        std::function<void(W&)> calls;
    };
    const double d1_5 = 1.5;
    // When items outnumber the descriptors, the format starts over on a new record, which the
    // calls spell out with slash(): (G6.1) with five items is five g calls and four slashes. A
    // repeat count becomes repeated calls, and a scale factor set by p() holds until the next p().
    const Case cases[] = {
        // nX that ends a record writes nothing
        {"|(3X)", [](W& w) { w.x(3); }},
        {"C|(A,5X)|ab", [](W& w) { w.a("ab").x(5); }},
        {"CC|(A,2X,/,A)|p|q", [](W& w) { w.a("p").x(2).slash().a("q"); }},
        {"C|(3X,A)|", [](W& w) { w.x(3).a(""); }},
        {"I|(I2,3X,'a')|7", [](W& w) { w.i(7, 2).x(3).a("a"); }},
        {"|(5X,/,2X)", [](W& w) { w.x(5).slash().x(2); }},
        // the new descriptors
        {"RRR|(2PF8.2,F8.2,0PF8.2)|3FF8000000000000|3FF8000000000000|3FF8000000000000",
         [=](W& w) { w.p(2).f(d1_5, 8, 2).f(d1_5, 8, 2).p(0).f(d1_5, 8, 2); }},
        {"R|(F0.3)|BFE0000000000000", [](W& w) { w.f(-0.5, 0, 3); }},
        {"R|(3PF0.2)|3FD0000000000000", [](W& w) { w.p(3).f(0.25, 0, 2); }},
        {"CI|(A,I0)|n=|42", [](W& w) { w.a("n=").i(42, 0); }},
        {"I|(I0.3)|-5", [](W& w) { w.i(-5, 0, 3); }},
        {"R|(E12.4E3)|40F86A0000000000", [](W& w) { w.e(1e5, 12, 4, 3); }},
        {"R|(-2PE12.4)|40C81C8000000000", [](W& w) { w.p(-2).e(12345.0, 12, 4); }},
        {"R|(E5.1E1)|2A9FCED6657F0FBD", [](W& w) { w.e(from_hex("2A9FCED6657F0FBD"), 5, 1, 1); }},
        {"R|(ES12.4E3)|54B249AD2594C37D", [](W& w) { w.es(1e100, 12, 4, 3); }},
        {"R|(ES12.0)|4059000000000000", [](W& w) { w.es(100.0, 12, 0); }},
        {"RR|(2PG12.4)|4029000000000000|416312D000000000", [](W& w) { w.p(2).g(12.5, 12, 4).slash().g(1e7, 12, 4); }},
        {"R|(G18.10E3)|C0C387FFFFFBCE42", [](W& w) { w.g(from_hex("C0C387FFFFFBCE42"), 18, 10, 3); }},
        {"LL|(2L3)|T|F", [](W& w) { w.l(true, 3).l(false, 3); }},
        {"L|(L0)|T", [](W& w) { w.l(true, 0); }},
        {"C|(A5)|ab", [](W& w) { w.a("ab", 5); }},
        {"C|(A3)|abcdef", [](W& w) { w.a("abcdef", 3); }},
        // positions, a scale factor run into a repeat count, zero widths, EN, REAL(4)
        {"CC|(A,T9,T3,A)|abcde|Z", [](W& w) { w.a("abcde").t(9).t(3).a("Z"); }},
        {"CC|(T6,A,TL8,TL1,A4)|gfh|g", [](W& w) { w.t(6).a("gfh").tl(8).tl(1).a("g", 4); }},
        {"CC|(A,T3,TR9,A)|abcde|Z", [](W& w) { w.a("abcde").t(3).tr(9).a("Z"); }},
        {"CRRR|(5X,A,1P3E12.4)|S =|3FF0000000000000|C004000000000000|3E9421F5F40D8376",
         [](W& w) { w.x(5).a("S =").p(1).e(1.0, 12, 4).e(-2.5, 12, 4).e(from_hex("3E9421F5F40D8376"), 12, 4); }},
        {"R|(-1PF0.0)|C014000000000000", [](W& w) { w.p(-1).f(-5.0, 0, 0); }},
        {"R|(-14PF0.8)|41FE14717A000000", [](W& w) { w.p(-14).f(8074500000.0, 0, 8); }},
        {"R|(G0)|3FF8000000000000", [](W& w) { w.g(1.5, 0, -1); }},
        {"FFFFF|(G6.1)|3F733333|3F7FDF3B|BDC28F5C|5368D4A5|CC2007C6",
         [](W& w) { w.g(0.95f, 6, 1).slash().g(0.9995f, 6, 1).slash().g(-0.095f, 6, 1).slash().g(1e12f, 6, 1).slash().g(-41951000.0f, 6, 1); }},
        {"FFFFF|(EN14.6)|3F733333|3F7FDF3B|BDC28F5C|5368D4A5|CC2007C6",
         [](W& w) { w.en(0.95f, 14, 6).slash().en(0.9995f, 14, 6).slash().en(-0.095f, 14, 6).slash().en(1e12f, 14, 6).slash().en(-41951000.0f, 14, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Without this check, operator[] below would insert an empty result for a mistyped key,
        // and the failure would look like wrong output.
        ASSERT_EQ(result.count(c.key), 1u) << "not in format_out.golden";
        EXPECT_EQ(written([&] {
                      W w(out_unit);
                      c.calls(w);
                  }),
                  result[c.key]);
    }
}

TEST_F(FormatTest, BuilderCallsRefuseWhatTheRuntimeRefuses) {
    using W = FormattedWrite;
    const std::string scale = "Scale factor out of range in format specifier 'E' or 'D'";
    struct Case {
        std::function<void(W&)> calls;
        std::string message;
    };
    // With four decimals the scale factor must be above -4 and below 6, so p(-4) and p(6) are the
    // first refused values on either side. With zero decimals even the default scale of 0 is out
    // of range. The value 1e30 is too large for G's fixed form, so the exponent form and its
    // limits apply.
    const Case cases[] = {
        {[](W& w) { w.i(0, 5, 7); }, "Minimum digits exceeds field width"},
        {[](W& w) { w.e(1.0, 12, 0); }, scale},
        {[](W& w) { w.g(12.5, 12, 0); }, scale},
        {[](W& w) { w.p(-4).e(12345.0, 12, 4); }, scale},
        {[](W& w) { w.p(6).g(1e30, 12, 4); }, scale},
        {[](W& w) { w.f(1.0, 8, -1); }, "Nonnegative width required in format"},
        {[](W& w) { w << 1; }, "an item written with << needs a FormattedWrite made with a format string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(written([&] {
                        W w(out_unit);
                        c.calls(w);
                    }),
                    ExitedWithCode(2), StrEq(fatal(out_unit, out_file, c.message)));
    }
}

TEST_F(FormatTest, FormatStringsRefuseWhatThisLibraryDoesNotWrite) {
    // The runtime writes these; here they end the run with the place named.
    struct Case {
        std::string format;
        std::function<void(FormattedWrite&)> items;
        std::string message;
    };
    // The message has three lines: the reason, the format, and a caret under the offending
    // descriptor. In (I3,L2) four blanks put the caret under the L. The first three cases pass no
    // item, so the format alone must cause the refusal.
    const Case cases[] = {
        {"(SP,I5)", [](FormattedWrite&) {}, "Edit descriptor not supported by this library~(SP,I5)~ ^"},
        {"(5HHELLO)", [](FormattedWrite&) {}, "Edit descriptor not supported by this library~(5HHELLO)~  ^"},
        {"(D12.4)", [](FormattedWrite&) {}, "Edit descriptor not supported by this library~(D12.4)~ ^"},
        // an item the runtime would write as raw bytes
        {"(A)", [](FormattedWrite& w) { w << 5; },
         "Expected CHARACTER for item 1 in formatted transfer, got INTEGER~(A)~ ^"},
        {"(I3,L2)", [](FormattedWrite& w) { w << 5 << 6; },
         "Expected LOGICAL for item 2 in formatted transfer, got INTEGER~(I3,L2)~    ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EXIT(written([&] {
                        FormattedWrite w(out_unit, c.format);
                        c.items(w);
                    }),
                    ExitedWithCode(2), StrEq(fatal(out_unit, out_file, c.message)));
    }
}

// "\r", "\n", "\0" and "\\" in a golden case's file contents.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // A backslash that ends the string has nothing to escape and is kept as it is.
        if (s[k] == '\\' && k + 1 < s.size()) {
            // The escaped character is consumed here, so two backslashes followed by an r give a
            // backslash and an r, not a carriage return.
            char c = s[++k];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
        } else {
            out += s[k];
        }
    }
    return out;
}

// One READ statement of a golden case, as FormattedRead calls: "F20.0,5X,A3".
std::string read_statement(const std::string& format) {
    // One object stands for one READ statement, so all descriptors of the format take their fields
    // in order through it.
    FormattedRead in(in_unit);
    char kind = 'X';
    std::string values;
    for (const std::string& f : split(format, ',')) {
        // X carries its count in front and the others carry their width behind, so "5X" is
        // recognised by its last character and "F20.0" by its first.
        char c = f.back() == 'X' ? 'X' : f[0];
        std::string w = c == 'X' ? f.substr(0, f.size() - 1) : f.substr(1);
        if (c == 'X') {
            in.x(std::stoi(w));
            continue;
        }
        // The result is labelled with the last descriptor that delivers a value: "F20.0,5X,A3"
        // gives "A:", the number's bits, a comma and the text in brackets. A statement of skips
        // alone gives "X:".
        kind = c;
        if (!values.empty()) values += ',';
        if (c == 'F') {
            // An F descriptor needs its decimal part: "F20.0" becomes f(20, 0).
            std::size_t dot = w.find('.');
            values += hex(in.f(std::stoi(w.substr(0, dot)), std::stoi(w.substr(dot + 1))));
        } else if (c == 'I') {
            values += std::to_string(in.i(std::stoi(w)));
        } else {
            // The brackets make trailing blanks visible in the comparison and in a failure report.
            values += "[" + std::string(in.a(std::stoi(w))) + "]";
        }
    }
    return std::string(1, kind) + ":" + values;
}

TEST_F(FormatTest, ReadsStopAtCarriageReturnsAndNulCharactersAsTheRuntime) {
    // "content|read|read...=>result=>result..."
    for (const std::string& line : golden("record_in.golden")) {
        SCOPED_TRACE(line);
        std::size_t arrow = line.find("=>");
        std::vector<std::string> head = split(line.substr(0, arrow), '|');
        std::vector<std::string> want;
        // p stands on an arrow, and the result runs from two characters after it to the next arrow
        // or the end of the line. Each result belongs to the read at the same position, so the
        // line needs at least as many reads as results.
        for (std::size_t p = arrow; p != std::string::npos;) {
            std::size_t next = line.find("=>", p + 2);
            want.push_back(line.substr(p + 2, next == std::string::npos ? std::string::npos : next - p - 2));
            p = next;
        }
        // Escapes are expanded after the split, so the golden file keeps each case on one line
        // even when its contents hold line ends.
        write_file(in_file, unescape(head[0]));
        io::open_file(in_unit, in_file, io::Access::read_only);
        // The unit stays open across the statements, so each read continues where the one before
        // it stopped.
        for (std::size_t k = 0; k < want.size(); ++k) {
            const std::string& format = head[k + 1];
            if (want[k][0] == '!') {
                // This read happens in a child process, so the parent's position in the unit does
                // not move. The message is what follows the first colon of the result.
                EXPECT_EXIT(read_statement(format), ExitedWithCode(2),
                            StrEq(fatal(in_unit, in_file, want[k].substr(want[k].find(':') + 1))));
            } else {
                EXPECT_EQ(read_statement(format), want[k]) << "READ " << k + 1 << ": " << format;
            }
        }
        io::close_unit(in_unit);
    }
}

TEST_F(FormatTest, AScratchRecordEndsAtACarriageReturnAsAFileRecordDoes) {
    // gfortran, writing 'xyz'//CHAR(13) and 'a'//CHAR(13)//'b' to a scratch unit and
    // reading it back with (A5): xyz, a, b, end of file.
    const int unit = io::engine_scratch_base + 3;
    io::open_scratch(unit);
    zeluser::write_record(unit, "xyz\r");
    zeluser::write_record(unit, "a\rb");
    io::rewind_unit(unit);
    // The two writes give three records: the return ending "xyz\r" adds no empty record, while the
    // one inside "a\rb" splits it in two. Each is padded with blanks to the five characters asked
    // for.
    for (const char* want : {"xyz  ", "a    ", "b    "}) {
        FormattedRead in(unit);
        EXPECT_EQ(in.a(5), want);
    }
    std::string_view record;
    // A fourth record would make this true, so the check also proves that nothing follows "b".
    EXPECT_FALSE(io::read_unit(unit, record));
    io::close_unit(unit);
}

}  // namespace
