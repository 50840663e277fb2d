// User material laws 29, 30 and 31: the reader dispatch ST_LECM with the sample reader
// LECM29, and the stress update dispatch ENG_SIGEPS / ENG_SIGEPSC with the sample SIGEPS29,
// through a real load of the library. Expected trace and listing texts were written by
// the GNU Fortran runtime (tests/oracle/law29.f90).
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform.hpp"
#include "core/entry_args.hpp"
#include "library_test.hpp"

namespace {

using zelhost::read_file;
using zelhost::write_file;
using zeltest::missing_routine_report;

// Every line gets a newline, the last one too, so a comparison against the result also fails when
// the final record is not terminated. An empty list gives an empty string.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// A field of an F20.0 record, right-aligned.
std::string field20(const std::string& text) { return std::string(20 - text.size(), ' ') + text; }

using LecmEntry = void(int*, char*, int*, double*, int*, int*, int*, void*, void*, int*, double*);

// The outputs of one ST_LECM call, preset with markers.
struct ReaderOutputs {
    // Must be sized to at least maxuparam before lecm() runs: only its data pointer is passed on,
    // so the callee knows the capacity from maxuparam alone.
    std::vector<double> uparam;
    int maxuparam;
    // The presets differ from what a completed read returns (5, 7 and 0), so an output that was
    // never written shows up in the comparison.
    int nuparam = -1;
    int a6 = -1;
    int a9 = -1;
    double a10 = -1;
    int a7 = -3, a8 = -4;  // not read
};

class MaterialLawTest : public zeltest::LibraryTest {
protected:
    // Calls the entry with every argument by address and the root name as pointer plus length. The
    // matching SI file must exist beforehand: law 29 with root "model" reads SImodel_0029.scr. law
    // is a by-value copy, so its address is good for the duration of the call.
    void lecm(int law, const std::string& root, ReaderOutputs& out) {
        int length = static_cast<int>(root.size());
        entry<LecmEntry>("ST_LECM")(&law, const_cast<char*>(root.c_str()), &length, out.uparam.data(), &out.maxuparam,
                                    &out.nuparam, &out.a6, &out.a7, &out.a8, &out.a9, &out.a10);
    }
};

// ---- LECM29 through ST_LECM ----

struct ReaderCase {
    const char* name;
    std::string record;
    int maxuparam;
    std::vector<std::string> so_errors;  // records of the SO file before the listing
    std::vector<std::string> trace;      // standard output
    std::string e_listing, nu_listing;   // E12.4 fields of the listing
    std::vector<double> uparam;          // UPARAM(1..5) as stored; empty: nothing stored
    // Expected in ReaderOutputs::a10. The table's values fit E(1-NU) / ((1+NU)(1-2NU)): for 210000
    // and 0.3 that is 147000 / 0.52 = 282692.3.
    double a11;
};

// The stored values fit E/(1-NU²), NU times that, E/(2(1+NU)), E and NU. For 210000 and 0.3:
// 210000/0.91 = 230769.23, then 69230.77, 210000/2.6 = 80769.23, and the two inputs. A wrong NU is
// reported in the SO file, but the values are still computed and stored; a parameter array that is
// too small is the case that stores nothing.
std::vector<ReaderCase> reader_cases() {
    // Expected where NU is 0.5: 1-2NU is then zero, and 500 / 0 gives infinity in IEEE arithmetic.
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"E210000_nu0_3", field20("210000.") + field20("0.3"), 5, {},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   230769.23076923075      )",
          " ( UPARAM(2) =   69230.769230769234      )",
          " ( UPARAM(3) =   80769.230769230766      )",
          " ( UPARAM(4) =   210000.00000000000      )",
          " ( UPARAM(5) =  0.29999999999999999      )",
          " E1    =   210000.00000000000     ",
          " NU1    =  0.29999999999999999     ",
          " UPARAM(4)    =   210000.00000000000     ",
          " G1    =  0.29999999999999999     "},
         "  0.2100E+06", "  0.3000E+00", {230769.23076923075, 69230.769230769234, 80769.230769230766, 210000.0, 0.3}, 282692.30769230769},
        {"NuFieldBlank", field20("210000."), 5, {},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   210000.00000000000      )",
          " ( UPARAM(2) =   0.0000000000000000      )",
          " ( UPARAM(3) =   105000.00000000000      )",
          " ( UPARAM(4) =   210000.00000000000      )",
          " ( UPARAM(5) =   0.0000000000000000      )",
          " E1    =   210000.00000000000     ",
          " NU1    =   0.0000000000000000     ",
          " UPARAM(4)    =   210000.00000000000     ",
          " G1    =   0.0000000000000000     "},
         "  0.2100E+06", "  0.0000E+00", {210000.0, 0.0, 105000.0, 210000.0, 0.0}, 210000.0},
        {"NuHalfIsWrongAndGivesInfiniteA11", field20("1000.") + field20("0.5"), 5, {" ** ERROR : WRONG NU VALUE"},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   1333.3333333333333      )",
          " ( UPARAM(2) =   666.66666666666663      )",
          " ( UPARAM(3) =   333.33333333333331      )",
          " ( UPARAM(4) =   1000.0000000000000      )",
          " ( UPARAM(5) =  0.50000000000000000      )",
          " E1    =   1000.0000000000000     ",
          " NU1    =  0.50000000000000000     ",
          " UPARAM(4)    =   1000.0000000000000     ",
          " G1    =  0.50000000000000000     "},
         "  0.1000E+04", "  0.5000E+00", {1333.3333333333333, 666.66666666666663, 333.33333333333331, 1000.0, 0.5}, inf},
        {"NegativeNuIsWrong", field20("1000.") + field20("-0.1"), 5, {" ** ERROR : WRONG NU VALUE"},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   1010.1010101010102      )",
          " ( UPARAM(2) =  -101.01010101010101      )",
          " ( UPARAM(3) =   555.55555555555554      )",
          " ( UPARAM(4) =   1000.0000000000000      )",
          " ( UPARAM(5) = -0.10000000000000001      )",
          " E1    =   1000.0000000000000     ",
          " NU1    = -0.10000000000000001     ",
          " UPARAM(4)    =   1000.0000000000000     ",
          " G1    = -0.10000000000000001     "},
         "  0.1000E+04", " -0.1000E+00", {1010.1010101010102, -101.01010101010101, 555.55555555555554, 1000.0, -0.1}, 1018.5185185185185},
        {"NuJustBelowHalfIsAccepted", field20("1000.") + field20("0.4999"), 5, {},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   1333.1555970291374      )",
          " ( UPARAM(2) =   666.44448295486575      )",
          " ( UPARAM(3) =   333.35555703713578      )",
          " ( UPARAM(4) =   1000.0000000000000      )",
          " ( UPARAM(5) =  0.49990000000000001      )",
          " E1    =   1000.0000000000000     ",
          " NU1    =  0.49990000000000001     ",
          " UPARAM(4)    =   1000.0000000000000     ",
          " G1    =  0.49990000000000001     "},
         "  0.1000E+04", "  0.4999E+00", {1333.1555970291374, 666.44448295486575, 333.35555703713578, 1000.0, 0.4999}, 1667111.1407428996},
        // Nothing is stored; the trace shows the values that would have been.
        {"MaxuparamFourStoresNothing", field20("210000.") + field20("0.3"), 4, {" ** ERROR : NUPARAM GT MAXUPARAM", "       NUPARAM =           5  MAXUPARAM =           4"},
         {" BEGIN LECM",
          " ( ------lecm------)",
          " ( UPARAM(1) =   230769.23076923075      )",
          " ( UPARAM(2) =   69230.769230769234      )",
          " ( UPARAM(3) =   80769.230769230766      )",
          " ( UPARAM(4) =   210000.00000000000      )",
          " ( UPARAM(5) =  0.29999999999999999      )",
          " E1    =   210000.00000000000     ",
          " NU1    =  0.29999999999999999     ",
          " UPARAM(4)    =   210000.00000000000     ",
          " G1    =  0.29999999999999999     "},
         "  0.2100E+06", "  0.3000E+00", {}, 282692.30769230769},
    };
}

class ReaderCaseTest : public MaterialLawTest, public ::testing::WithParamInterface<ReaderCase> {};

// Runs one table row through real files and checks every channel the reader writes to: standard
// output, the SO file and the output arguments. Values are compared exactly, without a tolerance,
// so a change in the order of floating-point operations can fail a row.
TEST_P(ReaderCaseTest, ListsTracesAndStoresTheParameters) {
    const ReaderCase& c = GetParam();
    // The names must agree with the root and law passed to lecm() below: SI or SO, the root, an
    // underscore and the law in four digits.
    write_file("SImodel_0029.scr", c.record + "\n");
    // Starts out empty, so that the text compared at the end comes from this call alone.
    write_file("SOmodel_0029.scr", "");
    ReaderOutputs out;
    out.maxuparam = c.maxuparam;
    out.uparam.assign(static_cast<std::size_t>(c.maxuparam), -7.0);  // exactly the granted capacity

    zelhost::StdoutCapture capture;
    lecm(29, "model", out);
    // The capture is finished before the first check, so that the trace holds nothing but the
    // library's output and failure messages are not mixed into it.
    const std::string trace = capture.finish();

    EXPECT_EQ(trace, join(c.trace));

    // Error records come first because the reader reports them before it writes the listing. The
    // listing is the same eight records in each case, apart from the two number fields.
    std::vector<std::string> so = c.so_errors;
    // The literals are wrapped in std::string because a braced list in a range-for needs a single
    // element type.
    for (const std::string& line :
         {std::string("       ELASTIC USER LAW 29"), std::string("       ------------------ "), std::string(),
          std::string(), "     E . . . . . . . . . . . . . . . . . . .=" + c.e_listing,
          "     NU. . . . . . . . . . . . . . . . . . .=" + c.nu_listing, std::string(), std::string()})
        so.push_back(line);
    EXPECT_EQ(read_file("SOmodel_0029.scr"), join(so));

    // An empty expectation means that the whole array, here four cells, must still hold the -7
    // marker.
    if (c.uparam.empty()) {
        EXPECT_EQ(out.uparam, std::vector<double>(static_cast<std::size_t>(c.maxuparam), -7.0));
    } else {
        EXPECT_EQ(out.uparam, c.uparam);
    }
    // Five is returned even in the row that grants four cells, so the caller learns the size
    // needed although nothing was stored.
    EXPECT_EQ(out.nuparam, 5);
    EXPECT_EQ(out.a6, 7);
    EXPECT_EQ(out.a9, 0);
    EXPECT_EQ(out.a10, c.a11);
    EXPECT_EQ(out.a7, -3);
    EXPECT_EQ(out.a8, -4);
    // Neither a wrong NU nor a short parameter array ends the run; both are just reported in the
    // SO file.
    EXPECT_TRUE(host().stop_codes().empty());
    EXPECT_EQ(read_file("SImodel_0029.scr"), c.record + "\n");
}

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lecm29, ReaderCaseTest, ::testing::ValuesIn(reader_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// With eight cells granted and five stored, the last three must keep their marker: the reader may
// not clear or fill the array up to maxuparam.
TEST_F(MaterialLawTest, ReaderKeepsTheRestOfALargerParameterArray) {
    write_file("SIRUN_0029.scr", field20("210000.") + field20("0.3") + "\n");
    ReaderOutputs out;
    out.maxuparam = 8;
    out.uparam.assign(8, -7.0);
    zelhost::StdoutCapture capture;
    lecm(29, "RUN", out);
    capture.finish();
    EXPECT_EQ(out.uparam, (std::vector<double>{230769.23076923075, 69230.769230769234, 80769.230769230766, 210000.0,
                                               0.3, -7.0, -7.0, -7.0}));
}

// file_number is the law as it appears in the file name. A negative law does not fit four digits
// plus a sign, so -7 becomes four asterisks.
struct ReaderReportCase {
    int law;
    const char* file_number;
    const char* option;
};

struct ReportCase {
    int law;
    const char* option;
};

// Law 30 has a report of its own, while 31 and the numbers that belong to no user law (1, 0, -7)
// share the USER3 text. Law 29 is left out because it has a reader.
TEST_F(MaterialLawTest, OtherReaderNumbersReportTheirMissingRoutine) {
    const ReaderReportCase cases[] = {
        {30, "0030", "/MAT/USER2"}, {31, "0031", "/MAT/USER3"}, {1, "0001", "/MAT/USER3"},
        {0, "0000", "/MAT/USER3"},  {-7, "****", "/MAT/USER3"},
    };
    for (const auto& c : cases) {
        // Windows allows no '*' in a file name (PlatformTest.FileNamesTheSystemRejectsEndTheProcess).
        if (zeltest::on_windows() && c.file_number == std::string("****")) continue;
        // Each pass expects exactly one stop code, so those of the previous law must be gone
        // first.
        host().reset();
        const std::string si = std::string("SIRUN_") + c.file_number + ".scr";
        const std::string so = std::string("SORUN_") + c.file_number + ".scr";
        write_file(si, field20("210000.") + field20("0.3") + "\n");
        ReaderOutputs out;
        out.maxuparam = 5;
        out.uparam.assign(5, -7.0);
        zelhost::StdoutCapture capture;
        lecm(c.law, "RUN", out);
        EXPECT_EQ(capture.finish(), missing_routine_report(c.option)) << "law " << c.law;
        // The host records the stop code and control comes back here, which is what allows the
        // checks after a call that would otherwise end the run.
        EXPECT_EQ(host().stop_codes(), std::vector<int>{2}) << "law " << c.law;
        EXPECT_EQ(out.uparam, std::vector<double>(5, -7.0));
        EXPECT_EQ(out.nuparam, -1);
        // This test does not create the SO file itself, so finding it empty shows that the call
        // opened it before reporting the missing routine.
        EXPECT_TRUE(zelhost::file_exists(so)) << so;
        EXPECT_EQ(read_file(so), "");
    }
}

// ---- SIGEPS29 through ENG_SIGEPS ----

// The 54 routine arguments of one ENG_SIGEPS call on a group of up to 4 elements; each
// array has one more position, which the routine must leave alone.
struct SolidGroup {
    static constexpr int size = 5;
    static constexpr double untouched = -999.0;
    using Array = std::array<double, size>;
    static Array untouched_array() {
        Array a;
        a.fill(untouched);
        return a;
    }
    int nel = 0;
    // The exception to the spare position: all five values are in use, the fifth being A11. The
    // numbers are chosen for easy arithmetic and are not a consistent material. The first differs
    // in its last printed digit from the one the reader stores.
    Array uparam{230769.23076923078, 69230.769230769234, 50.0, 100.0, 300.0};
    Array rho0{}, rho{};
    // Indexed by stress component first and element second. The inputs start at zero; the outputs
    // are filled with the marker in the constructor.
    Array deps[6]{}, sigo[6]{}, sign[6], soundsp, a52;
    // Needs at least one cell for each field that args.each() visits, because the running index in
    // arguments() is not checked against the size.
    double unread[55];

    SolidGroup() {
        for (auto& a : sign) a.fill(untouched);
        soundsp.fill(untouched);
        a52.fill(untouched);
        for (double& x : unread) x = untouched;
    }

    // Every argument the routine does not read points to a cell of its own.
    zelhost::args::ENG_SIGEPS arguments(int* law) {
        // The order matters: first all fields get a marker cell, then the law and the arrays in
        // use replace theirs. Done the other way round, the marker cells would overwrite the real
        // arrays. The result points into this object, so the group must outlive the call.
        zelhost::args::ENG_SIGEPS args;
        std::size_t k = 0;
        args.each([&](auto& field) { zelhost::point(field, &unread[k++]); });
        args.law = law;
        zelhost::point_solid_law(args, *this);
        return args;
    }
};

// The five parameters appear twice, once by index and once by name. The text repeats SolidGroup's
// default uparam, so the two must be changed together.
const std::vector<std::string> sigeps_header = {
    " ( ------sigeps------)",
    " ( UPARAM(1) =   230769.23076923078      )",
    " ( UPARAM(2) =   69230.769230769234      )",
    " ( UPARAM(3) =   50.000000000000000      )",
    " ( UPARAM(4) =   100.00000000000000      )",
    " ( UPARAM(5) =   300.00000000000000      )",
    " ( A1 =   230769.23076923078      )",
    " ( A2 =   69230.769230769234      )",
    " ( G =   50.000000000000000      )",
    " ( lAME =   100.00000000000000      )",
    " ( A11 =   300.00000000000000      )",
    " ( ======sigeps=======)",
};

class StressUpdateTest : public MaterialLawTest {
protected:
    void sigeps(int law, SolidGroup& group) {
        call(group.arguments(&law));
    }
};

// A negative element count must act like zero: the header is written, no element is processed and
// the outputs keep their marker.
TEST_F(StressUpdateTest, EmptyGroupWritesTheTwelveHeaderLinesOnly) {
    for (int nel : {0, -3}) {
        SolidGroup group;
        group.nel = nel;
        zelhost::StdoutCapture capture;
        sigeps(29, group);
        EXPECT_EQ(capture.finish(), join(sigeps_header)) << "nel " << nel;
        for (const auto& a : group.sign) EXPECT_EQ(a, SolidGroup::untouched_array());
        for (double x : group.soundsp) EXPECT_EQ(x, SolidGroup::untouched);
        for (double x : group.a52) EXPECT_EQ(x, SolidGroup::untouched);
    }
}

// Each element tests something different. In element 1 a strain of 0.001 adds 300 × 0.001 = 0.3 to
// xx and 100 × 0.001 = 0.1 to the other two normal stresses. In element 2 a shear increment of
// 0.002 adds 0.2 to its own component alone.
TEST_F(StressUpdateTest, AddsTheElasticIncrementAndWritesTheSoundSpeed) {
    SolidGroup group;
    group.nel = 4;
    // The sound speed is sqrt(300 / rho): 2.5 gives sqrt(120) = 10.954, zero gives infinity and a
    // negative density gives NaN. rho0 differs from rho in the first two elements, so using the
    // wrong one would show.
    group.rho = {7800.0, 2.5, 0.0, -1.0, 1.0};
    group.rho0 = {7850.0, 2.75, 1.0, 1.0, 1.0};
    group.deps[0][0] = 0.001;  // element 1: normal increment xx
    group.deps[3][1] = 0.002;  // element 2: first shear increment (argument 24)
    for (int c = 0; c < 6; ++c) group.sigo[c][2] = c + 1.0;  // element 3: start stresses carried over
    group.deps[1][4] = 1.0;   // beyond the group: never read into a result

    zelhost::StdoutCapture capture;
    sigeps(29, group);
    const std::string trace = capture.finish();

    // After the header come five records per element, twenty in all for the four elements.
    std::vector<std::string> expected = sigeps_header;
    for (const char* line : {
             " ( ------sigeps------SIGNXX)", " ( RHO(I)=====)   7800.0000000000000     ",
             " ( RHO0(I)=====)   7850.0000000000000     ", " ( SQRT(A22/RHO(I))=====)  0.19611613513818404     ",
             " ( SOUNDSP(I)=====)  0.19611613513818404     ", " ( ------sigeps------SIGNXX)",
             " ( RHO(I)=====)   2.5000000000000000     ", " ( RHO0(I)=====)   2.7500000000000000     ",
             " ( SQRT(A22/RHO(I))=====)   10.954451150103322     ", " ( SOUNDSP(I)=====)   10.954451150103322     ",
             " ( ------sigeps------SIGNXX)", " ( RHO(I)=====)   0.0000000000000000     ",
             " ( RHO0(I)=====)   1.0000000000000000     ", " ( SQRT(A22/RHO(I))=====)                  Infinity",
             " ( SOUNDSP(I)=====)                  Infinity", " ( ------sigeps------SIGNXX)",
             " ( RHO(I)=====)  -1.0000000000000000     ", " ( RHO0(I)=====)   1.0000000000000000     ",
             " ( SQRT(A22/RHO(I))=====)                       NaN", " ( SOUNDSP(I)=====)                       NaN"})
        expected.push_back(line);
    EXPECT_EQ(trace, join(expected));

    const double u = SolidGroup::untouched;
    // Rows are stress components and columns are elements; the last column is the spare position,
    // which keeps the marker.
    const SolidGroup::Array expected_sign[6] = {
        {0.3, 0.0, 1.0, 0.0, u}, {0.1, 0.0, 2.0, 0.0, u}, {0.1, 0.0, 3.0, 0.0, u},
        {0.0, 0.2, 4.0, 0.0, u}, {0.0, 0.0, 5.0, 0.0, u}, {0.0, 0.0, 6.0, 0.0, u},
    };
    for (int c = 0; c < 6; ++c) EXPECT_EQ(group.sign[c], expected_sign[c]) << "stress component " << c;
    EXPECT_EQ(group.soundsp[0], std::sqrt(300.0 / 7800.0));
    EXPECT_EQ(group.soundsp[0], 0.19611613513818404);
    EXPECT_EQ(group.soundsp[1], 10.954451150103322);
    EXPECT_EQ(group.soundsp[2], std::numeric_limits<double>::infinity());
    // NaN compares unequal to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(group.soundsp[3]));
    EXPECT_EQ(group.soundsp[4], u);
    // The routine sets this output to zero for the elements of the group; the preset marker proves
    // that it really wrote them.
    EXPECT_EQ(group.a52, (SolidGroup::Array{0.0, 0.0, 0.0, 0.0, u}));
    for (double x : group.unread) EXPECT_EQ(x, u);
    EXPECT_TRUE(host().stop_codes().empty());
}

// Here -29 makes sure that the sign of the law is not dropped, which would lead to the law 29
// routine.
TEST_F(StressUpdateTest, SolidNumbersOtherThan29ReportTheirMissingRoutine) {
    const ReportCase cases[] = {{30, "/MAT/USER2 - SOLID"}, {31, "/MAT/USER3 - SOLID"}, {7, "/MAT/USER3 - SOLID"},
                                {0, "/MAT/USER3 - SOLID"},  {-29, "/MAT/USER3 - SOLID"}};
    for (const auto& c : cases) {
        host().reset();
        SolidGroup group;
        // A non-empty group, so that a routine run by mistake would leave results in the arrays
        // checked below.
        group.nel = 2;
        zelhost::StdoutCapture capture;
        sigeps(c.law, group);
        EXPECT_EQ(capture.finish(), missing_routine_report(c.option)) << "law " << c.law;
        EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        for (const auto& a : group.sign) EXPECT_EQ(a, SolidGroup::untouched_array());
        for (double x : group.soundsp) EXPECT_EQ(x, SolidGroup::untouched);
    }
}

// Unlike the solid dispatch, the shell dispatch has no routine for law 29 either, so that number
// gets the USER1 report.
TEST_F(StressUpdateTest, ShellNumbersReportTheirMissingRoutine) {
    const ReportCase cases[] = {{29, "/MAT/USER1 - SHELL"}, {30, "/MAT/USER2 - SHELL"}, {31, "/MAT/USER3 - SHELL"},
                                {5, "/MAT/USER3 - SHELL"}};
    for (const auto& c : cases) {
        host().reset();
        int law = c.law;
        double cells[56];
        for (double& x : cells) x = SolidGroup::untouched;
        zelhost::args::ENG_SIGEPSC args;
        std::size_t k = 0;
        // Marker cells go in before the law, which then replaces its own pointer. No other
        // argument is real, since the call has to report before it touches any of them.
        args.each([&](auto& field) { zelhost::point(field, &cells[k++]); });
        args.law = &law;
        zelhost::StdoutCapture capture;
        call(args);
        EXPECT_EQ(capture.finish(), missing_routine_report(c.option)) << "law " << c.law;
        EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        for (double x : cells) EXPECT_EQ(x, SolidGroup::untouched);
    }
}

}  // namespace
