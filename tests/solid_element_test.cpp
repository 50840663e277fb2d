// User solid element computation: ENG_SUSER and the sample SUSER29 with the law 29 stress
// update, through a real load of the library. The probe build shows what SUSER29 hands to
// the law (its SIGEPS29 lists everything it receives) and how ENG_SUSER places and relays
// the arguments of a replacement routine.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "library_test.hpp"
#include "solid_group.hpp"

namespace {

using zelhost::split_lines;
using zeltest::ArgumentValues;
namespace args = zelhost::args;
using zeltest::box;
using zeltest::Call;
using zeltest::calls_of;
using zeltest::Brick;
using zeltest::identity;
using zeltest::joined;
using zeltest::list_line;
using zeltest::mirrored;
using zeltest::missing_routine_report;
using zeltest::Node;
using zeltest::numbers_of;
using zeltest::placed;
using zeltest::rotation;
using zeltest::SolidGroup;
using zeltest::untouched;

// Runs ENG_SUSER on small groups of bricks and checks its effects: the text on standard output,
// the group's arrays, the integers behind the other arguments, and the service calls, relayed
// lines and stop codes the host recorded. A SolidGroup supplies the arrays and an ArgumentValues
// the rest; both must outlive the call, since the argument list only points into them. Tests on
// the ordinary library compare the whole trace and the arrays, while those on the probe library
// parse the law's printed listing to see what it was given. The host's records pile up over calls,
// so loops that check them reset the host first.
constexpr int identifier = 4711;

class SolidElementTest : public zeltest::LibraryTest {
protected:
    // Runs ENG_SUSER on the group and returns what it printed.
    std::string suser(int type, SolidGroup& g, ArgumentValues<args::ENG_SUSER>& v, double time = 0.5, double timestep = 0.001) {
        auto args = zeltest::suser_args(v, type, g, time, timestep);
        *args.id = identifier;
        zelhost::StdoutCapture capture;
        call(args);
        return capture.finish();
    }
};

class ProbeSolidElementTest : public SolidElementTest {
protected:
    // Only the library path differs, so suser() works unchanged against the probe build.
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

// Expects one call per element, in order. A negative count is clamped to 0 before the cast,
// because -2 as a size would ask for an enormous vector.
std::vector<Call> service21_calls(int count) {
    return std::vector<Call>(static_cast<std::size_t>(count > 0 ? count : 0),
                                             Call{21, {1, identifier, 31}});
}

// The trace of SUSER29 with the law's lines, for a time step of 0.001 and densities of
// 1000 (the law's parameters and initial densities are all 0).
std::string expected_trace(int nel) {
    // The step line is printed three times before the law's block and twice after it. With the 12
    // fixed lines of the law, 5 law lines and 2 closing lines per element, the trace has 19 + 7 *
    // nel lines: 19 for an empty group, 33 for two elements.
    const std::string step = " IN SUSER TIMESTEP=   1.0000000000000000E-003\n";
    std::string t = " BEGIN SUSER\n" + step + step + step;
    // With all five parameters at 0, the constants the law derives from them print as 0 too.
    t += " ( ------sigeps------)\n"
         " ( UPARAM(1) =   0.0000000000000000      )\n"
         " ( UPARAM(2) =   0.0000000000000000      )\n"
         " ( UPARAM(3) =   0.0000000000000000      )\n"
         " ( UPARAM(4) =   0.0000000000000000      )\n"
         " ( UPARAM(5) =   0.0000000000000000      )\n"
         " ( A1 =   0.0000000000000000      )\n"
         " ( A2 =   0.0000000000000000      )\n"
         " ( G =   0.0000000000000000      )\n"
         " ( lAME =   0.0000000000000000      )\n"
         " ( A11 =   0.0000000000000000      )\n"
         " ( ======sigeps=======)\n";
    for (int i = 0; i < nel; ++i)
        t += " ( ------sigeps------SIGNXX)\n"
             " ( RHO(I)=====)   1000.0000000000000     \n"
             " ( RHO0(I)=====)   0.0000000000000000     \n"
             " ( SQRT(A22/RHO(I))=====)   0.0000000000000000     \n"
             " ( SOUNDSP(I)=====)   0.0000000000000000     \n";
    t += step + step;
    // The "2" is a literal of its own because a hex escape takes in every hex digit that follows:
    // joined to the bytes before it, it would be read as part of the last escape.
    t += " \xe5\xbc\x80\xe5\xa7\x8b\xe5\xbe\xaa\xe7\x8e\xaf" "2"
         "\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81"
         "\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\n";
    // The table has two entries, so this function must not be called with more than two elements.
    static const char* const element_lines[] = {
        " ******** ELEMENT           1 ********\n",
        " ******** ELEMENT           2 ********\n",
    };
    for (int i = 0; i < nel; ++i) t += std::string(element_lines[i]) + " ( time step =   1.0000000000000000E-003 )\n";
    return t;
}

// The arguments SUSER29 does not read or write, by ENG_SUSER number.
std::vector<int> unread(const ArgumentValues<args::ENG_SUSER>& v) {
    // Collects the present values of 53 arguments, so a stray write to one of them shows as a
    // difference between two such lists.
    return joined({v.range(6, 6), v.range(9, 9), v.range(12, 13), v.range(15, 15), v.range(40, 63), v.range(88, 111)});
}
std::vector<int> unread_before_call() {
    // A new set starts with the same integers as the one passed to the call, so it gives the
    // expected values without a copy taken beforehand.
    ArgumentValues<args::ENG_SUSER> fresh;
    return unread(fresh);
}

TEST_F(SolidElementTest, TraceWithTheLawLinesByteForByte) {
    for (int nel : {1, 2}) {
        // Without the reset, the calls of the one-element round would be counted again in the
        // two-element round.
        host().reset();
        SolidGroup g(nel);
        for (int i = 0; i < nel; ++i) g.set_brick(i, box(1, 1, 1));
        ArgumentValues<args::ENG_SUSER> v;
        EXPECT_EQ(suser(29, g, v), expected_trace(nel)) << nel << " elements";
        // SUSER29 writes to standard output only: nothing reaches the relay.
        EXPECT_TRUE(host().lines().empty());
        EXPECT_EQ(calls_of(host().calls()), service21_calls(nel));
        EXPECT_TRUE(host().stop_codes().empty());
    }
}

TEST_F(SolidElementTest, OutputsAreSetForEveryElementAndUnreadArgumentsStay) {
    SolidGroup g(2);
    g.set_brick(0, box(1, 1, 1));
    // The second brick is turned and moved and has one moving node, so the constant outputs below
    // cannot come merely from a plain element at rest.
    g.set_brick(1, placed(box(2, 3, 4), rotation({1, 2, 3}, 0.4), {5, 6, 7}));
    g.set_velocity(1, 6, {0.5, -0.25, 2});
    ArgumentValues<args::ENG_SUSER> v;
    suser(29, g, v);
    // Arguments 3 and 5 start as 1003 and 1005, so 7 and 1 show that both were written.
    EXPECT_EQ(v[3], 7);
    EXPECT_EQ(v[5], 1);
    for (std::size_t k = 0; k < 52; ++k) {
        // outputs[k] is argument 112 + k, so k = 48 is argument 160. The arrays start at -7.25, so
        // the zeros expected elsewhere also prove a write for both elements.
        const double expected = k == 48 ? 10.0 : 0.0;  // argument 160
        EXPECT_EQ(g.outputs[k], (std::vector<double>{expected, expected})) << "argument " << 112 + k;
    }
    EXPECT_EQ(unread(v), unread_before_call());
    EXPECT_EQ(g.rho, (std::vector<double>{1000.0, 1000.0}));
}

TEST_F(SolidElementTest, VolumesAreSummedInSinglePrecision) {
    struct Case {
        const char* what;
        Brick brick;
        double volume;
        bool exact;
    };
    // In the exact cases the five tetrahedra add up without a rounding error. A 2x3x4 box splits
    // into four corners of 24/6 = 4 and a middle one of 24/3 = 8, together 24. The mirrored box
    // must give +24 as well, so the volume does not take the sign of the node numbering.
    const Case cases[] = {
        {"unit cube", box(1, 1, 1), 1, true},
        {"2x3x4 box", box(2, 3, 4), 24, true},
        {"moved", placed(box(2, 3, 4), identity, {-3, 8, 100}), 24, true},
        {"mirrored", mirrored(box(2, 3, 4)), 24, true},
        {"turned about z", placed(box(2, 3, 4), rotation({0, 0, 1}, std::numbers::pi / 2), {1, 1, 1}), 24, false},
        {"turned about (1,1,1) and moved", placed(box(2, 3, 4), rotation({1, 1, 1}, 0.7), {3.5, -2, 10}), 24, false},
        {"mirrored, turned and moved", placed(mirrored(box(2, 3, 4)), rotation({1, -2, 0.5}, 2.2), {-1, 4, 0.25}), 24,
         false},
        // Tetrahedra of 0.001/6 and 0.001/3 are not single-precision numbers.
        {"0.1 cube", box(0.1, 0.1, 0.1), 0.1 * 0.1 * 0.1, false},
    };
    const int n = static_cast<int>(std::size(cases));
    SolidGroup g(n);
    for (int i = 0; i < n; ++i) g.set_brick(i, cases[i].brick);
    ArgumentValues<args::ENG_SUSER> v;
    suser(29, g, v);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const double got = g.volume[i];
        // A double that survives the trip through float is a single-precision value. This checks
        // the precision of the sum itself, which a comparison within a tolerance would not reveal.
        EXPECT_EQ(static_cast<double>(static_cast<float>(got)), got) << c.what << ": not a single-precision value";
        // Turned boxes have rounded coordinates, so they get four float epsilons relative to the
        // volume, about 1.1e-5 for a volume of 24.
        if (c.exact)
            EXPECT_EQ(got, c.volume) << c.what;
        else
            EXPECT_NEAR(got, c.volume, c.volume * 4 * std::numeric_limits<float>::epsilon()) << c.what;
    }
    EXPECT_EQ(calls_of(host().calls()), service21_calls(n));
}

TEST_F(SolidElementTest, TimeZeroClearsTheStressArrayOtherTimesLeaveIt) {
    struct Case {
        double time;
        bool cleared;
    };
    // The clearing depends on an exact comparison with zero: -0.0 equals 0.0 and clears, 1e-300 is
    // not rounded to zero, and NaN equals nothing and leaves the array alone.
    const Case cases[] = {
        {0.0, true},
        {-0.0, true},
        {0.5, false},
        {1e-300, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SolidGroup g(2);
        g.set_brick(0, box(1, 1, 1));
        g.set_brick(1, box(2, 3, 4));
        // Each entry encodes its place: column index 3 of element index 1 holds 41. An entry moved
        // or overwritten therefore shows up.
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 7; ++j) g.stress_at(i, j) = 10.0 * static_cast<double>(j + 1) + static_cast<double>(i);
        const std::vector<double> before = g.stress;
        ArgumentValues<args::ENG_SUSER> v;
        suser(29, g, v, c.time);
        // The 14 values are two elements by seven columns, so the seventh column is cleared too,
        // although the law takes only six.
        EXPECT_EQ(g.stress, c.cleared ? std::vector<double>(14, 0.0) : before) << "time " << c.time;
    }
}

TEST_F(SolidElementTest, ElementCountsOfZeroOrLessOnlyTraceAndCallTheLaw) {
    for (int nel : {0, -2}) {
        host().reset();
        // SolidGroup allocates one element even for a count of 0 or -2, so brick 0 can be set and
        // a stray write to the first element would be seen.
        SolidGroup g(nel);
        g.set_brick(0, box(1, 1, 1));
        g.stress.assign(7, untouched);
        ArgumentValues<args::ENG_SUSER> v;
        // Time 0 is the case that clears stresses, so the check below that they stay untouched has
        // something to catch. A count of -2 prints the same 19 lines as 0.
        EXPECT_EQ(suser(29, g, v, 0.0), expected_trace(0)) << nel;
        // Argument 3 is written even without elements, unlike argument 5 below.
        EXPECT_EQ(v[3], 7);
        EXPECT_EQ(v[5], 1005);  // keeps its value
        EXPECT_TRUE(host().calls().empty());
        EXPECT_EQ(g.volume[0], untouched);
        EXPECT_EQ(g.stress, std::vector<double>(7, untouched));
        for (const auto& a : g.outputs) EXPECT_EQ(a[0], untouched);
    }
}

TEST_F(SolidElementTest, EmptyTypesReportAndOtherTypesCallNothing) {
    struct Case {
        int type;
        std::string printed;
    };
    // Types 30 and 31 lead to a slot without a routine and give the report; 0, 28 and 32 have no
    // slot here and must leave no sign at all.
    const Case cases[] = {
        {30, missing_routine_report("USER SOLID PROPERTY")},
        {31, missing_routine_report("USER SOLID PROPERTY")},
        {0, ""},
        {28, ""},
        {32, ""},
    };
    for (const Case& c : cases) {
        host().reset();
        SolidGroup g(1);
        g.set_brick(0, box(1, 1, 1));
        ArgumentValues<args::ENG_SUSER> v;
        EXPECT_EQ(suser(c.type, g, v), c.printed) << c.type;
        // The report goes together with exactly one stop, of code 2; a silent type must not stop
        // the run.
        EXPECT_EQ(host().stop_codes(), c.printed.empty() ? std::vector<int>{} : std::vector<int>{2}) << c.type;
        EXPECT_TRUE(host().lines().empty());
        EXPECT_TRUE(host().calls().empty());
        // Argument k starts as 1000 + k, so these are the starting values, unchanged.
        EXPECT_EQ(v[3], 1003);
        EXPECT_EQ(v[5], 1005);
        EXPECT_EQ(g.volume[0], untouched);
    }
}

// What the probe's SIGEPS29 received, element by element.
struct LawCall {
    std::vector<double> time;     // time, time step
    std::vector<double> uparam;   // five values
    std::vector<double> zeros;    // the double scratch arguments 27..32 and 45..50
    // A row of densities is the initial density, the density and the volume; a row of increments
    // is XX, YY, ZZ, XY, YZ, ZX.
    std::vector<std::vector<double>> densities, increments, old_stresses;  // per element
};

// Finds the law's listing inside the whole trace, then reads its records in the fixed order the
// probe prints them. Wrong or absent records are reported as test failures and the rest is still
// read, so callers check the sizes before indexing rows.
LawCall law_call(const std::string& printed, const std::string& integers) {
    LawCall c;
    const std::vector<std::string> lines = split_lines(printed);
    std::size_t at = 0;
    // Past the last line this returns an empty string, so a listing cut short fails the label
    // checks instead of reading out of range.
    auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : std::string(); };
    // The search passes over the trace before the listing and stops at the expected record, at any
    // line that starts with LAW, or at an empty one. A record with wrong integers thus stops it
    // too and appears in the failure below.
    std::string line = next();
    while (!line.empty() && line != integers && line.rfind(" LAW", 0) != 0) line = next();
    EXPECT_EQ(line, integers);
    c.time = numbers_of(next(), "LAW TIME");
    c.uparam = numbers_of(next(), "LAW UPARAM");
    c.zeros = numbers_of(next(), "LAW ZEROS");
    for (line = next(); line.rfind(" LAW ELEMENT", 0) == 0; line = next()) {
        // Each pass adds one row of densities, so the size plus one is the number the next element
        // must carry: 1, 2 and so on without gaps.
        EXPECT_EQ(line, list_line("LAW ELEMENT", {static_cast<int>(c.densities.size()) + 1}));
        c.densities.push_back(numbers_of(next(), "LAW RHO0 RHO VOLUME"));
        c.increments.push_back(numbers_of(next(), "LAW DEPS"));
        c.old_stresses.push_back(numbers_of(next(), "LAW SIGO"));
    }
    return c;
}

// The law's integer arguments 1, 3, 4..7, 14..20, 53, 54.
std::string law_integers(int nel) { return list_line("LAW INTEGERS", joined({{nel, 7}, std::vector<int>(13, 0)})); }

TEST_F(ProbeSolidElementTest, TheLawGetsTheGroupOnceWithZeroBlocks) {
    SolidGroup g(2);
    g.set_brick(0, box(1, 1, 1));
    g.set_brick(1, box(2, 3, 4));
    g.rho = {1000.0, 2500.0};
    g.volume = {3.5, 4.5};  // the law sees the volume array before SUSER29 recomputes it
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 7; ++j) g.stress_at(i, j) = 10.0 * static_cast<double>(j + 1) + static_cast<double>(i);
    ArgumentValues<args::ENG_SUSER> v;
    const std::string printed = suser(29, g, v, 0.5, 0.001);
    const LawCall c = law_call(printed, law_integers(2));
    EXPECT_EQ(c.time, (std::vector<double>{0.5, 0.001}));
    EXPECT_EQ(c.uparam, std::vector<double>(5, 0.0));
    // Twelve values: six from arguments 27 to 32 and six from 45 to 50.
    EXPECT_EQ(c.zeros, std::vector<double>(12, 0.0));
    // Each row starts with the zero initial density, though the group's own densities differ, and
    // ends with the volume set above.
    EXPECT_EQ(c.densities, (std::vector<std::vector<double>>{{0.0, 1000.0, 3.5}, {0.0, 2500.0, 4.5}}));
    // At time 0.5 the old stresses are columns 1 to 6 of the stress array.
    EXPECT_EQ(c.old_stresses, (std::vector<std::vector<double>>{{10, 20, 30, 40, 50, 60}, {11, 21, 31, 41, 51, 61}}));
    // After the call the array holds the recomputed volumes, 1 and 2 * 3 * 4 = 24.
    EXPECT_EQ(g.volume, (std::vector<double>{1.0, 24.0}));
}

TEST_F(ProbeSolidElementTest, AtTimeZeroTheLawGetsZeroOldStresses) {
    SolidGroup g(1);
    g.set_brick(0, box(1, 1, 1));
    // The old stresses start as 1 to 7, so zeros in the law's listing show that the array is
    // cleared before the law is called, not after it.
    for (std::size_t j = 0; j < 7; ++j) g.stress_at(0, j) = 1.0 + static_cast<double>(j);
    ArgumentValues<args::ENG_SUSER> v;
    const LawCall c = law_call(suser(29, g, v, 0.0, 0.001), law_integers(1));
    EXPECT_EQ(c.old_stresses, (std::vector<std::vector<double>>{std::vector<double>(6, 0.0)}));
    EXPECT_EQ(g.stress, std::vector<double>(7, 0.0));
}

TEST_F(ProbeSolidElementTest, CubeStrainIncrementsForVelocitiesOnOneSide) {
    // On the unit cube fx = fy = sqrt(2)/16 and fz = 0; one side moving at unit speed
    // gives a weighted sum of 4 in that direction.
    const double fx = 1.0 / std::sqrt(2.0) * 0.125;
    // The rows are compared for exact equality further down, so the order of these multiplications
    // is part of the expected value; regrouping them could change the last bit.
    const double normal = fx * 4.0 * 0.001;       // sqrt(2)/4 * 0.001
    const double shear = 0.5 * (fx * 4.0) * 0.001;  // sqrt(2)/8 * 0.001
    // Checks the expected values themselves against decimal figures, so a slip in the formulas
    // above cannot pass unnoticed.
    EXPECT_NEAR(normal, 3.5355339e-4, 1e-11);
    EXPECT_NEAR(shear, 1.7677670e-4, 1e-11);
    struct Case {
        const char* what;
        std::vector<std::size_t> nodes;  // 0-based
        Node velocity;
        std::vector<double> increments;  // XX YY ZZ XY YZ ZX
    };
    const Case cases[] = {
        {"vx at nodes 2, 3, 6, 7", {1, 2, 5, 6}, {1, 0, 0}, {normal, 0, 0, shear, 0, 0}},
        {"vy at nodes 3, 4, 7, 8", {2, 3, 6, 7}, {0, 1, 0}, {0, normal, 0, shear, 0, 0}},
        {"vz at nodes 5 to 8", {4, 5, 6, 7}, {0, 0, 1}, {0, 0, 0, 0, shear, shear}},
    };
    // Whole-number offsets keep the node coordinates exact, so a moved cube must give the very
    // same increments as the one at the origin.
    for (const Node offset : {Node{0, 0, 0}, Node{4, -2, 8}}) {
        const int n = static_cast<int>(std::size(cases));
        SolidGroup g(n);
        for (int i = 0; i < n; ++i) {
            g.set_brick(i, placed(box(1, 1, 1), identity, offset));
            // Nodes not listed keep the zero velocity SolidGroup gives them. Indices 1, 2, 5 and 6
            // are the face x = 1 of the cube, which moves while the face x = 0 rests.
            for (std::size_t node : cases[i].nodes) g.set_velocity(i, node, cases[i].velocity);
        }
        ArgumentValues<args::ENG_SUSER> v;
        const LawCall c = law_call(suser(29, g, v, 0.5, 0.001), law_integers(n));
        ASSERT_EQ(c.increments.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) EXPECT_EQ(c.increments[i], cases[i].increments) << cases[i].what << ", offset " << offset[0];
    }
}

TEST_F(ProbeSolidElementTest, SkewedBrickMatchesTheIndependentValuesBitForBit) {
    SolidGroup g(1);
    g.set_brick(0, zeltest::skewed_brick());
    for (std::size_t node = 0; node < 8; ++node) g.set_velocity(0, node, zeltest::skewed_velocities[node]);
    ArgumentValues<args::ENG_SUSER> v;
    const LawCall c = law_call(suser(29, g, v, 0.5, 0.001), law_integers(1));
    // Seventeen significant digits identify one double, so equality here covers every bit. The ZZ
    // value near 6e-22 is a rounding residue and is expected as such, not as 0.
    EXPECT_EQ(c.increments, (std::vector<std::vector<double>>{{-3.4314354319540859E-004, -1.9299867433678690E-004,
                                                                 6.0715321659188276E-022, -2.7506900536748377E-004,
                                                                 -3.6761652254626093E-005, -3.3890720315595930E-005}}));
    // The five tetrahedra rounded to single precision and summed so.
    EXPECT_EQ(g.volume[0], 28.528331756591797);
}

TEST_F(ProbeSolidElementTest, RigidMotionGivesZeroIncrements) {
    struct Case {
        const char* what;
        Brick brick;
        Node velocity;
    };
    const Case cases[] = {
        {"cube moving along x", box(1, 1, 1), {1, 0, 0}},
        {"box moving obliquely", box(2, 3, 4), {1.5, -2.25, 0.75}},
        {"turned box", placed(box(2, 3, 4), rotation({1, 1, 1}, 0.7), {3.5, -2, 10}), {-3, 7, 11}},
        {"mirrored box", mirrored(box(2, 3, 4)), {0.1, 0.2, 0.3}},
    };
    const int n = static_cast<int>(std::size(cases));
    SolidGroup g(n);
    for (int i = 0; i < n; ++i) {
        g.set_brick(i, cases[i].brick);
        for (std::size_t node = 0; node < 8; ++node) g.set_velocity(i, node, cases[i].velocity);
    }
    ArgumentValues<args::ENG_SUSER> v;
    const LawCall c = law_call(suser(29, g, v, 0.5, 0.001), law_integers(n));
    ASSERT_EQ(c.increments.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(c.increments[i].size(), 6u);
        // Equal velocities cancel only up to rounding in a turned box, hence a bound instead of
        // equality. It lies far below the 3.5e-4 that one side of a unit cube gives at unit speed.
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(c.increments[i][j], 0.0, 1e-18) << cases[i].what << " " << j;
    }
}

TEST_F(ProbeSolidElementTest, TheNormalIncrementAcrossTheFrameIsZeroForAnyElement) {
    // A skewed element with arbitrary velocities: XX and YY are large, ZZ stays 0.
    Brick b = placed(box(2, 3, 4), rotation({3, -1, 2}, 0.9), {1, 2, 3});
    // Shifting one node in x and another in z makes the brick no longer a parallelepiped, so the
    // zero cannot be owed to a regular shape.
    b[6][0] += 0.4;
    b[1][2] -= 0.3;
    SolidGroup g(1);
    g.set_brick(0, b);
    const Node velocities[8] = {{1, 2, 3}, {-2, 0.5, 1}, {0.25, -1, 4}, {3, 3, -3},
                                {-1, 1, 0.5}, {2, -2, 2}, {0.75, 0.5, -4}, {-3, 1, 1}};
    for (std::size_t node = 0; node < 8; ++node) g.set_velocity(0, node, velocities[node]);
    ArgumentValues<args::ENG_SUSER> v;
    const LawCall c = law_call(suser(29, g, v, 0.5, 0.01), law_integers(1));
    ASSERT_EQ(c.increments.size(), 1u);
    ASSERT_EQ(c.increments[0].size(), 6u);
    // The two lower bounds show that the element really deforms; without them a zero ZZ could just
    // mean that nothing moved.
    EXPECT_GT(std::fabs(c.increments[0][0]), 1e-4);
    EXPECT_GT(std::fabs(c.increments[0][1]), 1e-4);
    EXPECT_NEAR(c.increments[0][2], 0.0, 1e-17);
}

TEST_F(ProbeSolidElementTest, TheUnitSitsBetweenArgumentsThreeAndFourAndItsLinesAreRelayed) {
    // The unit is 310000 plus the thread index, so index 2 gives the 310002 expected below, and
    // the relayed lines carry the 2 as well.
    zelhost::Services::set_thread_index(2);
    ArgumentValues<args::ENG_SUSER> v;
    auto a = v.args();
    *a.type = 31;
    zelhost::StdoutCapture capture;
    call(a);
    // The type is not handed on: the routine gets arguments 2 and 3, the unit, then 4 to 163,
    // which makes 163 integers in all.
    EXPECT_EQ(capture.finish(), list_line("SUSER31", joined({v.range(2, 3), {310002}, v.range(4, 163)})) + "\n");
    using zeltest::Line;
    const std::string second = list_line("SUSER31 second line", {310002});
    EXPECT_EQ(zeltest::relayed(host().lines()), (std::vector<Line>{{"SUSER31 first line", 18, 500, 2},
                                      {second, static_cast<int>(second.size()), 500, 2}}));
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(ProbeSolidElementTest, ThreadsRelayOnTheirOwnUnits) {
    // The entry point is looked up once, before the threads start; they share only this pointer.
    void* eng_suser = reinterpret_cast<void*>(entry<void()>("ENG_SUSER"));
    zelhost::StdoutCapture capture;  // the routine's listing of its arguments
    std::vector<std::thread> threads;
    for (int index : {3, 4}) {
        // The index is captured by copy because the loop variable is gone by the time the thread
        // uses it.
        threads.emplace_back([eng_suser, index] {
            // Each thread sets its own index before its first call, since both the unit and the
            // owner of a relayed line follow from it.
            zelhost::Services::set_thread_index(index);
            ArgumentValues<args::ENG_SUSER> v;
            auto a = v.args();
            *a.type = 31;
            for (int round = 0; round < 20; ++round) a.call(eng_suser);
        });
    }
    // Both threads must have ended before the capture is finished and the host's lines are read.
    for (auto& t : threads) t.join();
    // Two threads of 20 rounds print one listing line per call, 40 in all.
    EXPECT_EQ(split_lines(capture.finish()).size(), 40u);
    for (int index : {3, 4}) {
        std::vector<std::string> texts;
        // Lines of the two threads may alternate in any way in the host's list, so they are sorted
        // out by index and only the order within one thread is checked.
        for (const auto& l : host().lines())
            if (l.thread_index == index) texts.push_back(l.text);
        const std::string second = list_line("SUSER31 second line", {310000 + index});
        std::vector<std::string> expected;
        for (int round = 0; round < 20; ++round) {
            expected.push_back("SUSER31 first line");
            expected.push_back(second);
        }
        EXPECT_EQ(texts, expected) << "thread index " << index;
    }
}

}  // namespace
