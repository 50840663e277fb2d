// User failure model 4 and the failure model dispatches: the reader through ST_LECR, the
// solid and shell routines through ENG_FLAW and ENG_FLAWC, on the loaded library.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "library_test.hpp"
#include "core/calls.hpp"
#include "core/entry_args.hpp"
#include "core/reader_calls.hpp"

namespace {

using zelhost::file_exists;
using zelhost::read_file;
using zelhost::write_file;

// The model's single-precision constants, widened.
const double f08 = static_cast<double>(0.8f);
// Widening 0.1f gives about 0.10000000149, a little more than the double 0.1. That is why the
// decay cases below expect 0.100000001 to drop to zero while f01 itself is still multiplied.
const double f01 = static_cast<double>(0.1f);

// Comparing bit patterns asks for the exact double, so a result computed with 0.8 instead of the
// widened 0.8f fails. It also tells 0.0 from -0.0, which == treats as equal.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// ---- the reader ----

constexpr double untouched = -777.25;

// Every argument the reader may touch starts as a value it never writes.
struct ReaderArgs : zelhost::FailureReaderCall {
    // The integers start at -7 and the reals at -777.25, so a test can tell a slot the reader left
    // alone from one it set to zero. Nothing the reader is expected to return equals either value.
    ReaderArgs() : FailureReaderCall(0, "", 4, untouched) {
        a4 = a7 = a8 = a10 = untouched;
        nuparam = a6 = a9 = -7;
    }
};

class FailureReaderTest : public zeltest::LibraryTest {
protected:
    // Runs the reader on an argument set the caller keeps, so the results can be read from r
    // afterwards. The root's length is a separate argument and has to be set again together with
    // the root.
    void lecr(int model, const std::string& root, ReaderArgs& r) {
        r.model = model;
        r.root = root;
        r.root_length = static_cast<int>(root.size());
        call(r.arguments());
    }
};

// The text stops at the equals sign because the value follows directly in a field 12 characters
// wide: "  0.1000E+31" has two leading blanks and " -0.5000E+00" has one. Two empty lines come
// after it.
const std::string listing_head =
    "             PARAMETER                       \n"
    "       -----------------------------         \n"
    "     MAX PLASTIC DEFORMATION        .. . . . . =";
// One line is listed per mode, the shell line before the solid line: mode 1 gives the deletion
// text and mode 2 the clearing text. Another mode, such as 3, 4 or -1, adds no line at all.
const std::string shell_deletion = "   SHELL ELEMENT DELETION \n";
const std::string shell_clearing = "    SHELL TENSOR STRESS OF LAYER WILL BE VANISHED \n";
const std::string solid_deletion = "   SOLID ELEMENT  DELETION \n";
const std::string solid_clearing = "    DEVIATORIC STRESS WILL BE VANISHED \n";

// One parameter file with what the reader must make of it: si is the whole content of the input
// file, uparam the maximum followed by the shell and solid modes, and listing the complete text of
// the output file.
struct ReaderCase {
    std::string si;
    std::array<double, 3> uparam;
    std::string listing;
};

TEST_F(FailureReaderTest, ReadsStoresAndListsTheParameters) {
    // The records fit a layout of 20 columns for the maximum and 10 for each mode; "7." ending in
    // column 20 and "+1" starting in column 21 pin down the first border. A blank maximum becomes
    // the widened 1.0e30f and a blank mode becomes 1, so "2.5E-3" alone gives 0.0025, 1, 1.
    const ReaderCase cases[] = {
        {std::string(40, ' ') + "\n", {1.0000000150474662e30, 1, 1},
         listing_head + "  0.1000E+31\n\n\n" + shell_deletion + solid_deletion},
        {"0.05                         2         2\n", {0.05, 2, 2},
         listing_head + "  0.5000E-01\n\n\n" + shell_clearing + solid_clearing},
        {"1.5                          3        -1\n", {1.5, 3, -1}, listing_head + "  0.1500E+01\n\n\n"},
        // Negative values stay as read; the two modes are independent.
        {"-0.5                 1         2\n", {-0.5, 1, 2},
         listing_head + " -0.5000E+00\n\n\n" + shell_deletion + solid_clearing},
        {"                  7.         2         1\n", {7, 2, 1}, listing_head + "  0.7000E+01\n\n\n" + shell_clearing + solid_deletion},
        // A short record: the missing fields are blank; an empty record is all blanks.
        {"2.5E-3\n", {2.5e-3, 1, 1}, listing_head + "  0.2500E-02\n\n\n" + shell_deletion + solid_deletion},
        {"\n", {1.0000000150474662e30, 1, 1}, listing_head + "  0.1000E+31\n\n\n" + shell_deletion + solid_deletion},
        // Blanks inside a field are ignored; a field without a point is a whole number.
        {"  1 2 5             +1         +2\n", {125, 1, 2},
         listing_head + "  0.1250E+03\n\n\n" + shell_deletion + solid_clearing},
        // Only columns 1 to 40 are read.
        {"0.3                  4         4         9999\n", {0.3, 4, 4}, listing_head + "  0.3000E+00\n\n\n"},
    };
    for (const ReaderCase& c : cases) {
        write_file("SIRUN_0004.scr", c.si);
        write_file("SORUN_0004.scr", "");
        ReaderArgs r;
        lecr(4, "RUN", r);
        EXPECT_EQ(read_file("SORUN_0004.scr"), c.listing) << c.si;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(r.uparam[k]), bits(c.uparam[k])) << c.si << " UPARAM " << k + 1;
        // The slot behind the three parameters must keep its starting value, which shows that the
        // reader stops after the third.
        EXPECT_EQ(r.uparam[3], untouched) << c.si;
        EXPECT_EQ(r.nuparam, 3);
        // One user variable per layer where failed layers are counted.
        EXPECT_EQ(r.a6, c.uparam[1] == 2 ? 1 : 0) << c.si;
        EXPECT_EQ(r.a9, 0);
        EXPECT_EQ(r.a4, untouched);
        EXPECT_EQ(r.a7, untouched);
        EXPECT_EQ(r.a8, untouched);
        EXPECT_EQ(r.a10, untouched);
        // The parameter file is input alone, so its content must be the same after the call.
        EXPECT_EQ(read_file("SIRUN_0004.scr"), c.si);
    }
}

// A maximum written as zero gets the same default as a blank one. The second check makes sure that
// 1.0e30f and 1.0e30 really differ as doubles, since otherwise the first check could not tell
// which constant was used.
TEST_F(FailureReaderTest, TheDefaultMaximumIsTheSinglePrecisionConstant) {
    write_file("SIRUN_0004.scr", "0.\n");
    ReaderArgs r;
    lecr(4, "RUN", r);
    EXPECT_EQ(bits(r.uparam[0]), bits(static_cast<double>(1.0e30f)));
    EXPECT_NE(r.uparam[0], 1.0e30);
}

TEST_F(FailureReaderTest, TheListingReplacesAnOldOneAndBothFilesAreClosed) {
    write_file("SIRUN_0004.scr", "0.05                         2         2\n");
    // The old listing is filled with text the new one does not contain, so a write that went over
    // the start of the file without cutting it off, or that appended to it, would leave some of
    // the x's or the second line behind.
    write_file("SORUN_0004.scr", std::string(300, 'x') + "\nold second line\n");
    const std::string expected = listing_head + "  0.5000E-01\n\n\n" + shell_clearing + solid_clearing;
    for (int call = 0; call < 2; ++call) {  // the second call reopens both files
        ReaderArgs r;
        lecr(4, "RUN", r);
        EXPECT_EQ(read_file("SORUN_0004.scr"), expected) << "call " << call;
    }
}

TEST_F(FailureReaderTest, OtherModelsReachSilentSlotsAndTouchNothing) {
    for (int model : {5, 6, 0, 3, 12345}) {
        // Its names hold '*', which Windows does not allow in a file name
        // (PlatformTest.FileNamesTheSystemRejectsEndTheProcess).
        if (zeltest::on_windows() && model > 9999) continue;
        host().reset();
        const std::string si = zelhost::starter_file("SI", "RUN", model), so = zelhost::starter_file("SO", "RUN", model);
        // Just the parameter file is written here. The listing file is left to the call, so
        // finding it afterwards, and empty, shows that the files are opened for these models too
        // although no parameters are read or listed.
        write_file(si, "0.05                         2         2\n");
        ReaderArgs r;
        zelhost::StdoutCapture capture;
        lecr(model, "RUN", r);
        EXPECT_EQ(capture.finish(), "") << model;
        EXPECT_TRUE(host().stop_codes().empty()) << model;
        EXPECT_TRUE(file_exists(so)) << model;
        EXPECT_EQ(read_file(so), "") << model;
        EXPECT_EQ(read_file(si), "0.05                         2         2\n");
        for (double v : r.uparam) EXPECT_EQ(v, untouched) << model;
        EXPECT_EQ(r.nuparam, -7);
        EXPECT_EQ(r.a6, -7);
        EXPECT_EQ(r.a9, -7);
    }
}

TEST_F(FailureReaderTest, AMissingOrUnreadableParameterLineEndsTheProcess) {
    // An empty file has no record to read and fails, unlike the single "\n" of the earlier test,
    // which is a record of blanks and gives the defaults. In the third case "2.5" stands in the
    // shell mode's columns, where a decimal point is not accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"", "End of file"},
        {"0.05x\n", "Bad value during floating point read"},
        {"0.05                 2.5\n", "Bad value during integer read"},
    };
    for (const auto& [si, reason] : cases) {
        write_file("SIRUN_0004.scr", si);
        ReaderArgs r;
        // The call runs in a child process, so its exit does not end the test and the loop can go
        // on. Both the exit code 2 and the whole error output are checked; the anchors leave no
        // room for further text.
        EXPECT_EXIT(lecr(4, "RUN", r), ::testing::ExitedWithCode(2),
                    "^zeluser: I/O error on unit 30, file 'SIRUN_0004.scr': " + reason + "\n$");
    }
}

// ---- the engine routines ----

// The host's material table and the parameters of every material, one after the other.
// Every entry of a column but 111 and 114 holds 4, and the parameters begin behind
// filler values, so a lookup one entry off finds wrong data.
struct Materials {
    static constexpr int column_length = 120;
    std::vector<int> ipm;
    std::vector<double> uparam{7, 7, 7, 7, 7};

    // Adds a material of failure model `model`; returns its number.
    int add(int model, double emax, double shell_mode, double solid_mode) {
        // Material numbers count from 1: the empty table gives 0 / 120 + 1 = 1, and after one
        // column of 120 entries the next number is 2. The number must be taken before the table
        // grows.
        int number = static_cast<int>(ipm.size()) / column_length + 1;
        ipm.resize(ipm.size() + column_length, 4);
        int* column = ipm.data() + (number - 1) * column_length;
        column[110] = model;
        // Entry 114 holds the position, counted from 1, where the material's parameters begin, so
        // it has to be set before they are appended. The five filler values put the first material
        // at 6, and its own five values put the second at 11.
        column[113] = static_cast<int>(uparam.size()) + 1;
        uparam.insert(uparam.end(), {emax, shell_mode, solid_mode, 7, 7});
        return number;
    }
};

// One element's state on entry.
struct Element {
    // The number returned by Materials::add, counted from 1, not an index from 0.
    int material;
    double off;
    double epsp;
};

// Arrays sized to the group exactly, so a write past them shows under AddressSanitizer.
struct Group {
    int nel;
    int nuvar;
    // A time other than zero is the normal state here; a test that wants the user variables
    // cleared sets it to 0 itself.
    double time = 1.0;
    int npropmi = Materials::column_length;
    Materials materials;
    std::vector<int> mat;
    std::vector<std::vector<double>> sig;
    std::vector<double> epsp, uvar, off, nfail;
    int flag = 0;
    int nlay = 3;
    std::array<double, 8> unused;  // every argument the routines do not read points here

    // Gives each stress and user variable a value that tells its place: the third stress of
    // element 2 is 302 and its second user variable 2002. The materials are copied, so a routine
    // that writes to the tables changes this group's copy and can be caught by comparing. Solids
    // take six stresses, shells five.
    Group(const Materials& m, const std::vector<Element>& elements, int stresses, int user_variables = 2)
        : nel(static_cast<int>(elements.size())), nuvar(user_variables), materials(m) {
        for (const Element& e : elements) {
            mat.push_back(e.material);
            off.push_back(e.off);
            epsp.push_back(e.epsp);
        }
        sig.assign(static_cast<std::size_t>(stresses), {});
        for (int c = 0; c < stresses; ++c)
            for (int i = 0; i < nel; ++i) sig[c].push_back(100.0 * (c + 1) + i);
        // User variables lie column after column, so variable k of element i is at k * nel + i.
        // With nuvar 0 one column is still made, which gives the routines a valid address and lets
        // the tests see whether they write there.
        for (int k = 0; k < (nuvar > 0 ? nuvar : 1); ++k)
            for (int i = 0; i < nel; ++i) uvar.push_back(1000.0 * (k + 1) + i);
        for (int i = 0; i < nel; ++i) nfail.push_back(0.5 + i);
        unused.fill(untouched);
    }

    // Covers the inputs and the filler argument as well as the results, so comparing with a copy
    // taken before a call shows a change in places the routine should just read.
    bool operator==(const Group& o) const {
        return nel == o.nel && nuvar == o.nuvar && time == o.time && npropmi == o.npropmi &&
               materials.ipm == o.materials.ipm && materials.uparam == o.materials.uparam && mat == o.mat &&
               sig == o.sig && epsp == o.epsp && uvar == o.uvar && off == o.off && nfail == o.nfail &&
               flag == o.flag && nlay == o.nlay && unused == o.unused;
    }
};

class FailureEngineTest : public zeltest::LibraryTest {
protected:
    // Calls the solid routine directly on the group's own arrays, so the changes are found in g
    // afterwards. The filler is put behind the arguments first and the used ones are then pointed
    // elsewhere; an argument missed here would read -777.25.
    void solid(int model, Group& g) {
        zelhost::args::ENG_FLAW a(g.unused.data());
        a.model = &model;
        a.nel = &g.nel;
        a.nuvar = &g.nuvar;
        a.time = &g.time;
        a.uparam = g.materials.uparam.data();
        a.ipm = g.materials.ipm.data();
        a.npropmi = &g.npropmi;
        a.mat = g.mat.data();
        a.delete_flag = &g.flag;
        zelhost::point_to(ZELHOST_TENSOR(a, sig), g.sig);
        a.epsp = g.epsp.data();
        a.uvar = g.uvar.data();
        a.off = g.off.data();
        call(a);
    }
    // One layer of shells: five stresses (xx yy xy yz zx) and the failed layer counts.
    void shell(int model, Group& g) {
        // Differs from the solid call in passing the layer number and the failed layer counts and
        // no deletion flag, so a shell's deletion shows in its activity factor and not in g.flag.
        zelhost::args::ENG_FLAWC a(g.unused.data());
        a.model = &model;
        a.nel = &g.nel;
        a.nuvar = &g.nuvar;
        a.time = &g.time;
        a.uparam = g.materials.uparam.data();
        a.nlay = &g.nlay;
        a.ipm = g.materials.ipm.data();
        a.npropmi = &g.npropmi;
        a.mat = g.mat.data();
        zelhost::point_to(std::array{&a.sigxx, &a.sigyy, &a.sigxy, &a.sigyz, &a.sigzx}, g.sig);
        a.epsp = g.epsp.data();
        a.uvar = g.uvar.data();
        a.nfail = g.nfail.data();
        a.off = g.off.data();
        call(a);
    }
};

// The stresses of element i, as the group set them up.
bool stresses_kept(const Group& g, int i) {
    // Works because it repeats the constructor's formula, whose values are whole numbers that
    // doubles hold exactly. A test that has written other stresses for an element cannot use it
    // for that element.
    for (std::size_t c = 0; c < g.sig.size(); ++c)
        if (g.sig[c][i] != 100.0 * (c + 1) + i) return false;
    return true;
}
bool stresses_cleared(const Group& g, int i) {
    for (const auto& s : g.sig)
        if (bits(s[i]) != 0) return false;
    return true;
}

TEST_F(FailureEngineTest, ModelsOtherThanFourChangeNothing) {
    Materials m;
    int mat1 = m.add(4, 0.05, 1, 1);
    int mat2 = m.add(4, 0.05, 2, 2);
    const std::vector<Element> elements = {{mat1, 1, 1}, {mat2, 1, 1}, {mat1, 0.5, 0}};
    for (int model : {5, 6, 0, 7, -4}) {
        Group s(m, elements, 6), c(m, elements, 5);
        // Time zero and elements beyond their maximum would make model 4 clear variables, delete
        // and empty stresses, so a model wrongly sent to it would show at once.
        s.time = c.time = 0;
        const Group s0 = s, c0 = c;
        solid(model, s);
        shell(model, c);
        EXPECT_TRUE(s == s0) << model;
        EXPECT_TRUE(c == c0) << model;
    }
}

TEST_F(FailureEngineTest, SolidDeletionStartsAtTheMaximumAndSetsTheFlag) {
    Materials m;
    // The shell mode is 2 and the solid mode 1, so a solid routine reading the wrong parameter
    // would clear the stresses instead of starting the deletion.
    int del = m.add(4, 0.05, 2, 1);
    struct Case {
        double epsp;
        double off_after;
        int flag;
    };
    const Case cases[] = {{0.05, f08, 1}, {0.0499, 1, 0}, {3, f08, 1}};
    for (const Case& c : cases) {
        Group g(m, {{del, 1, c.epsp}}, 6);
        solid(4, g);
        EXPECT_EQ(bits(g.off[0]), bits(c.off_after)) << c.epsp;
        EXPECT_EQ(g.flag, c.flag) << c.epsp;
        EXPECT_TRUE(stresses_kept(g, 0)) << c.epsp;
    }
    // The flag is never reset.
    Group g(m, {{del, 1, 0}}, 6);
    g.flag = 1;
    solid(4, g);
    EXPECT_EQ(g.flag, 1);
}

TEST_F(FailureEngineTest, SolidActivityFactorDecaysToZeroAtTheTwelfthCall) {
    Materials m;
    int del = m.add(4, 0.05, 1, 1);
    Group g(m, {{del, 1, 0.06}}, 6);
    double expected = f08;
    // The limit is tested on the value at entry. After call 10 the factor is about 0.107, so call
    // 11 still multiplies it and leaves about 0.086; call 12 finds that below 0.1 and sets zero.
    // The expected value is multiplied step by step to get the same rounding.
    for (int call = 1; call <= 12; ++call) {
        solid(4, g);
        if (call == 12) expected = 0;
        EXPECT_EQ(bits(g.off[0]), bits(expected)) << "call " << call;
        expected = expected * f08;
    }
    solid(4, g);
    EXPECT_EQ(bits(g.off[0]), 0u);
    EXPECT_EQ(g.flag, 1);
}

TEST_F(FailureEngineTest, SolidActivityFactorsBelowOneDecayWhenAnyListedElementHasModeOne) {
    Materials m;
    // The two modes differ on purpose. The clearing material has shell mode 1, so in the group
    // without a solid mode 1 a routine that looked at the shell mode would start the decay and be
    // noticed.
    int del = m.add(4, 0.05, 2, 1);
    int clr = m.add(4, 0.05, 1, 2);
    int other_mode = m.add(4, 0.05, 1, 3);
    int other_model = m.add(2, 0.05, 1, 1);
    struct Case {
        double off;
        double after;  // when a mode 1 element is in the group
    };
    // Below f01, negative values included, the factor becomes zero; from f01 up to but not
    // including 1 it is multiplied by f08, so 0.5 gives 0.4000000059604645. Values above 1 stay.
    // Decay alone does not set the flag.
    const Case cases[] = {
        {0.5, 0.4000000059604645}, {0.09, 0}, {-0.5, 0}, {0.0999, 0}, {0.100000001, 0}, {f01, f01 * f08}, {0.9999, 0.9999 * f08},
        {1.5, 1.5}, {0, 0},
    };
    for (const Case& c : cases) {
        // Plastic deformation beyond the maximum: only an activity factor of exactly 1 counts.
        Group with(m, {{del, 1, 0}, {del, c.off, 9}, {clr, c.off, 9}, {other_mode, c.off, 9}, {other_model, c.off, 9}}, 6);
        solid(4, with);
        for (int i : {1, 2, 3}) EXPECT_EQ(bits(with.off[i]), bits(c.after)) << c.off << " element " << i;
        EXPECT_EQ(bits(with.off[4]), bits(c.off)) << c.off;
        EXPECT_EQ(with.flag, 0) << c.off;
        EXPECT_TRUE(stresses_kept(with, 2)) << c.off;

        Group without(m, {{clr, c.off, 0}, {clr, c.off, 0}, {other_mode, c.off, 0}}, 6);
        solid(4, without);
        for (int i : {0, 1, 2}) EXPECT_EQ(bits(without.off[i]), bits(c.off)) << c.off << " element " << i;
    }
}

TEST_F(FailureEngineTest, SolidModeTwoClearsTheStressesOfElementsAtTheMaximum) {
    Materials m;
    int clr = m.add(4, 0.05, 1, 2);
    Group g(m, {{clr, 1, 0.05}, {clr, 1, 0.0499}, {clr, 0.9999, 1}, {clr, 1, 2}}, 6);
    for (int call = 0; call < 3; ++call) {
        // Stands for the new stresses of the next cycle. The elements at the maximum get them
        // again before each call, so clearing once and then leaving the element alone would fail.
        for (int c = 0; c < 6; ++c) g.sig[c][0] = g.sig[c][3] = 5;
        solid(4, g);
        EXPECT_TRUE(stresses_cleared(g, 0)) << call;
        EXPECT_TRUE(stresses_kept(g, 1)) << call;
        EXPECT_TRUE(stresses_kept(g, 2)) << call;
        EXPECT_TRUE(stresses_cleared(g, 3)) << call;
        EXPECT_EQ(g.off, (std::vector<double>{1, 1, 0.9999, 1})) << call;
        EXPECT_EQ(g.flag, 0) << call;
    }
}

TEST_F(FailureEngineTest, ModesAreRoundedForSolidsAndTruncatedForShells) {
    struct Case {
        double mode;
        int solid_action;  // 1 deletion, 2 clearing, 0 nothing
        int shell_action;
    };
    // Solids round halves away from zero: 1.5 becomes 2 and clears, 2.5 becomes 3 and does
    // nothing. Shells cut off the fraction, so 1.5 deletes, 2.5 clears and 0.6 does nothing. The
    // value 1e300 fits no int and must lead to no action.
    const Case cases[] = {
        {1, 1, 1}, {2, 2, 2}, {1.4, 1, 1}, {0.6, 1, 0}, {1.5, 2, 1}, {1.9, 2, 1},
        {2.5, 0, 2}, {2.7, 0, 2}, {3, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1e300, 0, 0},
    };
    for (const Case& c : cases) {
        Materials m;
        int mat = m.add(4, 0.05, c.mode, c.mode);
        Group s(m, {{mat, 1, 1}}, 6), sh(m, {{mat, 1, 1}}, 5);
        // The first user variable marks a layer that has already been counted. The group's
        // starting value of 1000 would pass for such a mark, and the count would then stay at 0.5.
        sh.uvar[0] = 0;  // a layer not yet counted
        solid(4, s);
        shell(4, sh);
        EXPECT_EQ(bits(s.off[0]), bits(c.solid_action == 1 ? f08 : 1.0)) << c.mode;
        EXPECT_EQ(stresses_cleared(s, 0), c.solid_action == 2) << c.mode;
        EXPECT_EQ(bits(sh.off[0]), bits(c.shell_action == 1 ? f08 : 1.0)) << c.mode;
        EXPECT_EQ(stresses_cleared(sh, 0), c.shell_action == 2) << c.mode;
        EXPECT_EQ(sh.nfail[0], c.shell_action == 2 ? 1.5 : 0.5) << c.mode;
    }
}

TEST_F(FailureEngineTest, ElementsOfOtherFailureModelsKeepAllTheirValues) {
    Materials m;
    int other = m.add(2, 0.05, 1, 1);
    int del = m.add(4, 0.05, 1, 1);
    int clr = m.add(4, 0.05, 2, 2);
    const std::vector<Element> elements = {{other, 1, 9}, {del, 1, 9}, {other, 0.5, 9}, {clr, 1, 9}, {other, 1, 9}};
    Group s(m, elements, 6), c(m, elements, 5);
    // At time zero the listed elements lose their user variables and counts, so this also checks
    // that the clearing passes over the others. Element 2 has a factor of 0.5 and would decay
    // beside the mode 1 element if its model were not looked at.
    s.time = c.time = 0;
    solid(4, s);
    shell(4, c);
    for (Group* g : {&s, &c}) {
        for (int i : {0, 2, 4}) {
            EXPECT_TRUE(stresses_kept(*g, i)) << i;
            EXPECT_EQ(g->off[i], elements[i].off) << i;
            EXPECT_EQ(g->uvar[i], 1000.0 + i) << i;
            EXPECT_EQ(g->uvar[g->nel + i], 2000.0 + i) << i;
            EXPECT_EQ(g->nfail[i], 0.5 + i) << i;
        }
        EXPECT_EQ(bits(g->off[1]), bits(f08));
        EXPECT_TRUE(stresses_cleared(*g, 3));
    }
    EXPECT_EQ(s.flag, 1);
}

TEST_F(FailureEngineTest, ANegativeColumnLengthCountsAsZero) {
    // Every material then reads the first column.
    Materials m;
    // With a length of zero the offset (mat - 1) * 0 is zero for any number, so material 2 is
    // handled as model 4 instead of 2, and number 5, which has no column, is still read from the
    // first. The third element stays at 1 because its deformation is 0.
    int del = m.add(4, 0.05, 1, 1);
    m.add(2, 0.05, 1, 1);
    for (int length : {0, -3}) {
        Group s(m, {{del, 1, 1}, {2, 1, 1}, {5, 1, 0}}, 6), c(m, {{del, 1, 1}, {2, 1, 1}, {5, 1, 0}}, 5);
        s.npropmi = c.npropmi = length;
        solid(4, s);
        shell(4, c);
        EXPECT_EQ(s.off, (std::vector<double>{f08, f08, 1})) << length;
        EXPECT_EQ(c.off, (std::vector<double>{f08, f08, 1})) << length;
    }
}

TEST_F(FailureEngineTest, ARealScalarOfZeroClearsUserVariablesOfListedElements) {
    Materials m;
    int listed = m.add(4, 0.05, 3, 3);  // no action of its own
    int other = m.add(2, 0.05, 1, 1);
    const std::vector<Element> elements = {{listed, 1, 0}, {other, 1, 0}, {listed, 0.5, 0}};
    struct Case {
        double time;
        int nuvar;
        bool clears;
    };
    // The comparison is with exactly zero, so even 1e-300 clears nothing. With no user variables
    // the shell counts are still cleared, while the spare column the group keeps must stay as it
    // was.
    const Case cases[] = {{0, 3, true}, {0, 1, true}, {1e-300, 3, false}, {2.5, 3, false}, {0, 0, true}};
    for (const Case& c : cases) {
        Group s(m, elements, 6, c.nuvar), sh(m, elements, 5, c.nuvar);
        s.time = sh.time = c.time;
        const Group s0 = s, sh0 = sh;
        solid(4, s);
        shell(4, sh);
        std::vector<double> solid_uvar = s0.uvar, shell_uvar = sh0.uvar, shell_nfail = sh0.nfail;
        if (c.clears) {
            // Solids: every user variable column; shells: only the first value, and the counts.
            for (int k = 0; k < c.nuvar; ++k) solid_uvar[k * 3] = solid_uvar[k * 3 + 2] = 0;
            if (c.nuvar > 0) shell_uvar[0] = shell_uvar[2] = 0;
            shell_nfail[0] = shell_nfail[2] = 0;
        }
        EXPECT_EQ(s.uvar, solid_uvar) << c.time << " " << c.nuvar;
        EXPECT_EQ(sh.uvar, shell_uvar) << c.time << " " << c.nuvar;
        EXPECT_EQ(sh.nfail, shell_nfail) << c.time << " " << c.nuvar;
        EXPECT_EQ(s.off, s0.off);
        EXPECT_EQ(sh.off, sh0.off);
    }
}

TEST_F(FailureEngineTest, ShellDeletionSetsTheActivityFactorOnlyAtExactlyOne) {
    Materials m;
    int del = m.add(4, 0.05, 1, 2);
    Group g(m, {{del, 1, 0.05}, {del, 1, 0.0499}, {del, 0.9999, 9}, {del, 0.5, 9}}, 5);
    // Unlike the solid routine, this one leaves 0.9999 and 0.5 as they are even in a group with
    // mode 1 elements, and the factor it sets to f08 does not decay on a later call.
    shell(4, g);
    EXPECT_EQ(g.off, (std::vector<double>{f08, 1, 0.9999, 0.5}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(stresses_kept(g, i)) << i;
    EXPECT_EQ(g.nfail, (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
    // No further lowering on the shell side.
    shell(4, g);
    EXPECT_EQ(g.off, (std::vector<double>{f08, 1, 0.9999, 0.5}));
}

TEST_F(FailureEngineTest, ShellLayersFailOneByOneUntilTheCountReachesTheLayers) {
    Materials m;
    int clr = m.add(4, 0.05, 2, 1);
    Group g(m, {{clr, 1, 0.05}, {clr, 1, 0.01}}, 5);
    g.nfail = {0, 0};
    for (int layer = 1; layer <= 4; ++layer) {
        // Each call is another layer: its own stresses, its own user variables.
        Group fresh(m, {{clr, 1, 0.05}, {clr, 1, 0.01}}, 5);
        g.sig = fresh.sig;
        // Zero means a layer not yet counted, so each pass adds one. The third brings the count to
        // nlay = 3 and lowers the factor to f08; on the fourth pass the factor is no longer 1, so
        // stresses and count stay.
        std::fill(g.uvar.begin(), g.uvar.end(), 0.0);
        shell(4, g);
        const bool failing = layer <= 3;
        EXPECT_EQ(g.nfail[0], failing ? layer : 3) << layer;
        EXPECT_EQ(stresses_cleared(g, 0), failing) << layer;
        EXPECT_EQ(stresses_kept(g, 0), !failing) << layer;
        EXPECT_TRUE(stresses_kept(g, 1)) << layer;
        EXPECT_EQ(bits(g.off[0]), bits(layer >= 3 ? f08 : 1.0)) << layer;
        EXPECT_EQ(g.nfail[1], 0) << layer;
        EXPECT_EQ(g.off[1], 1) << layer;
    }
}

// A failed layer is called again every later cycle with its own arrays: its stresses are
// cleared again, and it is not counted again, so one failed layer of three never deletes
// the element. Without user variables a layer cannot be told apart, and every call counts.
TEST_F(FailureEngineTest, AFailedLayerCalledAgainIsClearedButNotCountedAgain) {
    Materials m;
    int clr = m.add(4, 0.05, 2, 1);
    for (int nuvar : {1, 0}) {
        Group g(m, {{clr, 1, 0.06}}, 5, nuvar);
        g.nfail = {0};
        // Valid for nuvar 0 too, since the group keeps one column. With one variable the mark
        // stops the count at 1 through all four cycles; without it the count runs 1, 2, 3 and the
        // third cycle starts the deletion.
        g.uvar[0] = 0;
        for (int cycle = 1; cycle <= 4; ++cycle) {
            g.sig = Group(m, {{clr, 1, 0.06}}, 5, nuvar).sig;  // the law's stresses of the cycle
            shell(4, g);
            // Once the element's deletion started, the model leaves it alone.
            EXPECT_EQ(stresses_cleared(g, 0), nuvar || cycle <= 3) << nuvar << " " << cycle;
            EXPECT_EQ(g.nfail[0], nuvar ? 1 : std::min(cycle, 3)) << nuvar << " " << cycle;
            EXPECT_EQ(bits(g.off[0]), bits(nuvar || cycle < 3 ? 1.0 : f08)) << nuvar << " " << cycle;
        }
        if (nuvar) {
            EXPECT_EQ(g.uvar[0], 1);
        }
    }
}

TEST_F(FailureEngineTest, ShellCountsAreClearedBeforeTheLayerIsCounted) {
    Materials m;
    int clr = m.add(4, 0.05, 2, 1);
    Group g(m, {{clr, 1, 1}}, 5);
    // At time zero the 2 must go first, leaving 0 + 1 = 1. Counting before clearing would reach 3
    // layers and delete the element. The user variable is cleared by the same call, which lets the
    // layer count as new.
    g.nfail = {2};
    g.time = 0;
    shell(4, g);
    EXPECT_EQ(g.nfail[0], 1);
    EXPECT_EQ(g.off[0], 1);
    // A count of 2.9 is taken as 2: one more layer gives 3.9, which reaches three layers.
    g.time = 1;
    // The count goes from 1.9 to 2.9 and must not delete yet, which it would if it were rounded to
    // 3. The expected sums add 1.0 in the same steps so that their rounding agrees.
    g.nfail = {1.9};
    g.uvar[0] = 0;  // another layer
    shell(4, g);
    EXPECT_EQ(g.nfail[0], 1.9 + 1.0);
    EXPECT_EQ(g.off[0], 1);
    g.uvar[0] = 0;
    shell(4, g);
    EXPECT_EQ(g.nfail[0], (1.9 + 1.0) + 1.0);
    EXPECT_EQ(bits(g.off[0]), bits(f08));
}

// ---- groups larger than one table ----

// Element kinds of a large group, repeated; each with its known result.
enum Kind { met_del, below_del, low_clr, met_clr, other_model, tiny_del, near_one_del, kinds };

TEST_F(FailureEngineTest, LargeSolidGroupsGiveWhatSmallGroupsGive) {
    Materials m;
    int del = m.add(4, 0.05, 1, 1);
    int clr = m.add(4, 0.05, 2, 2);
    int other = m.add(2, 0.05, 1, 1);
    // Seven is one round of the kinds; the longer groups repeat it, so a result may depend on the
    // kind but not on the position. An element starting its deletion must end at f08 and not be
    // lowered again in the same call to about 0.64.
    for (int n : {7, 129, 130, 256, 257, 700}) {
        std::vector<Element> elements;
        for (int i = 0; i < n; ++i) {
            switch (i % kinds) {
                case met_del: elements.push_back({del, 1, 0.05}); break;
                case below_del: elements.push_back({del, 1, 0.01}); break;
                case low_clr: elements.push_back({clr, 0.5, 9}); break;
                case met_clr: elements.push_back({clr, 1, 0.05}); break;
                case other_model: elements.push_back({other, 0.5, 9}); break;
                case tiny_del: elements.push_back({del, 0.09, 9}); break;
                case near_one_del: elements.push_back({del, 0.9999, 9}); break;
            }
        }
        Group g(m, elements, 6, 3);
        g.time = 0;
        solid(4, g);
        for (int i = 0; i < n; ++i) {
            const Kind kind = static_cast<Kind>(i % kinds);
            const double off[] = {f08, 1, 0.4000000059604645, 1, 0.5, 0, 0.9999 * f08};
            EXPECT_EQ(bits(g.off[i]), bits(off[kind])) << n << " element " << i;
            EXPECT_EQ(stresses_cleared(g, i), kind == met_clr) << n << " element " << i;
            EXPECT_EQ(stresses_kept(g, i), kind != met_clr) << n << " element " << i;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g.uvar[k * n + i], kind == other_model ? 1000.0 * (k + 1) + i : 0) << n << " " << i;
        }
        EXPECT_EQ(g.flag, 1);
    }
}

TEST_F(FailureEngineTest, AModeOneElementAnywhereInTheGroupLowersEveryListedActivityFactor) {
    Materials m;
    int del = m.add(4, 0.05, 1, 1);
    int clr = m.add(4, 0.05, 2, 2);
    int other = m.add(2, 0.05, 1, 1);
    struct Case {
        int n;
        int deletion_at;  // the one element of mode 1, -1 for none
    };
    // The mode 1 element stands first, in the middle or last. When it is last, as in {129, 128},
    // the elements before it must still be lowered, so the whole group has to be searched before
    // any factor is settled. It does not fail itself: its deformation is 0 and its factor stays 1.
    const Case cases[] = {{129, 128}, {129, 0}, {600, 599}, {600, 300}, {600, 127}, {600, -1}, {1000, 999}};
    for (const Case& c : cases) {
        std::vector<Element> elements;
        for (int i = 0; i < c.n; ++i) elements.push_back({i % 3 == 0 ? other : clr, 0.5, 0});
        if (c.deletion_at >= 0) elements[c.deletion_at] = {del, 1, 0};
        Group g(m, elements, 6);
        solid(4, g);
        for (int i = 0; i < c.n; ++i) {
            double expected = 0.5;
            if (i == c.deletion_at)
                expected = 1;
            else if (c.deletion_at >= 0 && elements[i].material == clr)
                expected = 0.4000000059604645;
            EXPECT_EQ(bits(g.off[i]), bits(expected)) << c.n << " " << c.deletion_at << " element " << i;
        }
    }
}

TEST_F(FailureEngineTest, LargeShellGroupsGiveWhatSmallGroupsGive) {
    Materials m;
    int del = m.add(4, 0.05, 1, 1);
    int clr = m.add(4, 0.05, 2, 2);
    int other = m.add(2, 0.05, 1, 1);
    const int n = 700;
    std::vector<Element> elements;
    for (int i = 0; i < n; ++i) {
        const Element pattern[] = {{del, 1, 0.05}, {clr, 1, 0.05}, {other, 1, 9}, {clr, 1, 0.01}, {del, 0.5, 9}};
        elements.push_back(pattern[i % 5]);
    }
    Group g(m, elements, 5, 2);
    // With a single layer the first failure reaches the layer count, so the clearing elements at
    // the maximum get cleared stresses and f08 in one call. Time zero clears the counts
    // beforehand, which is why they end at 1 and not at 1.5 + i.
    g.nlay = 1;
    g.time = 0;
    shell(4, g);
    for (int i = 0; i < n; ++i) {
        const int kind = i % 5;
        const double off[] = {f08, f08, 1, 1, 0.5};
        const double nfail[] = {0, 1, 0.5 + i, 0, 0};
        EXPECT_EQ(bits(g.off[i]), bits(off[kind])) << i;
        EXPECT_EQ(g.nfail[i], nfail[kind]) << i;
        EXPECT_EQ(stresses_cleared(g, i), kind == 1) << i;
        EXPECT_EQ(g.uvar[i], kind == 2 ? 1000.0 + i : kind == 1 ? 1 : 0) << i;  // 1: the layer counted
        // The second user variable stays for all kinds, listed or not, because the shell routine
        // clears just the first one at time zero.
        EXPECT_EQ(g.uvar[n + i], 2000.0 + i) << i;
    }
}

}  // namespace
