// Initialisation of user solid elements: ST_SINIUSR and the sample SINI29, through a real
// load of the library.
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "library_test.hpp"
#include "solid_group.hpp"

namespace {

using zelhost::file_exists;
using zelhost::read_file;
using zelhost::write_file;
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
using zeltest::placed;
using zeltest::rotation;
using zeltest::SolidGroup;
using zeltest::untouched;

// Checks how ST_SINIUSR prepares user solid elements, by calling it in the loaded library and
// comparing printed text, element values, host service calls, stop codes and files with expected
// ones. Inputs go in through a SolidGroup and an ArgumentValues object, and results come back in
// the same two, while the host records services and stops. Tests that repeat the call in a loop
// reset the host first, since the recorded calls are compared as a complete list. The expected
// numbers follow one rule: a node's mass is an eighth of volume times density, and its inertia is
// that mass times its squared distance from the centre.
constexpr int identifier = 4711;

class SolidInitTest : public zeltest::LibraryTest {
protected:
    // Runs ST_SINIUSR on the group and returns what it printed.
    std::string siniusr(int type, SolidGroup& g, ArgumentValues<args::ST_SINIUSR>& v, std::string root = "model") {
        auto args = zeltest::siniusr_args(v, type, root, g);
        *args.id = identifier;
        // Capturing starts only after the arguments are built and ends right after the call, so
        // the returned text holds just what the call itself prints.
        zelhost::StdoutCapture capture;
        call(args);
        return capture.finish();
    }
    // Service 21 once with (1, identifier, 31), then 19 with 3, 4, 5 and IMAT.
    static std::vector<Call> expected_calls(int imat) {
        // The comparison is on the whole list, so an extra, missing or reordered service call
        // fails the test. The 31 is the unit number of the SO file, and imat is whatever service
        // 21 gave back.
        return {{21, {1, identifier, 31}}, {19, {3, imat}}, {19, {4, imat}}, {19, {5, imat}}};
    }
};

class ProbeSolidInitTest : public SolidInitTest {
protected:
    // The probe library has a routine in slot 31, where the default library only reports a missing
    // one.
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

// The default lC text is 0.05 held in single precision and printed in double, hence the digits
// after 5.00000007. With no element to show, the caller passes a line with zero instead.
std::string trace(const std::string& imat_line, const std::string& volume_line,
                  const std::string& lc_line = " lC =   5.0000000745058060E-002") {
    return " BEGIN SINI\n" + imat_line + "\n DO only once  Parameters CHECK:\n" + volume_line + "\n" + lc_line + "\n";
}

// The arguments SINI29 does not read, by ST_SINIUSR number: 5, 8, 9, 11, 12, 14, 39..86.
std::vector<int> unread(const ArgumentValues<args::ST_SINIUSR>& v) {
    return joined({v.range(5, 5), v.range(8, 9), v.range(11, 12), v.range(14, 14), v.range(39, 86)});
}
std::vector<int> unread_before_call() {
    // A fresh object holds the starting values, so comparing against it after a call shows that
    // none of the unread arguments was changed.
    ArgumentValues<args::ST_SINIUSR> fresh;
    return unread(fresh);
}

TEST_F(SolidInitTest, UnitCubeGetsVolumeMassesInertiasAndTheFixedValues) {
    SolidGroup g(1);
    g.set_brick(0, box(1, 1, 1));
    write_file("SOmodel_0029.scr", "old listing\n");
    ArgumentValues<args::ST_SINIUSR> v;
    EXPECT_EQ(siniusr(29, g, v),
              trace(" ( IMAT =========           1 )", " volume =   1.0000000000000000     "));
    EXPECT_EQ(g.volume[0], 1.0);
    for (int k = 0; k < 8; ++k) {
        // With density 1000 the mass is 1 * 1000 / 8 = 125. Each corner lies 0.5 from the centre
        // along all three axes, so the inertia is 125 * 0.75 = 93.75.
        EXPECT_EQ(g.mass[k][0], 125.0) << "node " << k + 1;
        EXPECT_EQ(g.inertia[k][0], 93.75) << "node " << k + 1;
    }
    EXPECT_EQ((std::vector<double>{g.extra[0][0], g.extra[1][0], g.extra[2][0], g.extra[3][0]}),
              (std::vector<double>{10, 10, 0, 0}));
    EXPECT_EQ(v[7], 1);  // IMAT
    EXPECT_EQ(calls_of(host().calls()), expected_calls(1));
    EXPECT_EQ(unread(v), unread_before_call());
    EXPECT_EQ(g.rho[0], 1000.0);
    // The routine lists nothing into the SO file, which keeps what it held.
    EXPECT_EQ(read_file("SOmodel_0029.scr"), "old listing\n");
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(SolidInitTest, ImatIsWhatService21ReturnsAndGoesToService19) {
    struct Case {
        int result;
        std::string line;
    };
    // The number fills a field 12 wide, so the largest 32-bit integer, with its ten digits, still
    // leaves two blanks before it.
    const Case cases[] = {
        {17, " ( IMAT =========          17 )"},
        {-5, " ( IMAT =========          -5 )"},
        {2147483647, " ( IMAT =========  2147483647 )"},
    };
    for (const Case& c : cases) {
        // Clears the calls of the previous pass, which expected_calls would otherwise not match.
        // The result for service 21 is set after the reset, before the routine asks for it.
        host().reset();
        host().set_service21_result(c.result);
        SolidGroup g(1);
        g.set_brick(0, box(2, 3, 4));
        ArgumentValues<args::ST_SINIUSR> v;
        EXPECT_EQ(siniusr(29, g, v), trace(c.line, " volume =   24.000000000000000     ")) << c.result;
        EXPECT_EQ(v[7], c.result);
        EXPECT_EQ(calls_of(host().calls()), expected_calls(c.result)) << c.result;
    }
}

TEST_F(SolidInitTest, BoxesGiveTheirVolumeMassesAndInertiasInAnyPlacement) {
    struct Case {
        const char* what;
        Brick brick;
        double a, b, c;  // edge lengths
        // True where the volume and masses must match to the last bit. Turned bricks have sines
        // and cosines in their coordinates and therefore carry rounding.
        bool exact;
    };
    const Case cases[] = {
        {"unit cube", box(1, 1, 1), 1, 1, 1, true},
        {"2x3x4 box", box(2, 3, 4), 2, 3, 4, true},
        {"moved", placed(box(2, 3, 4), identity, {10, -20, 5}), 2, 3, 4, true},
        {"turned about z", placed(box(2, 3, 4), rotation({0, 0, 1}, std::numbers::pi / 2), {0, 0, 0}), 2, 3, 4, false},
        {"turned about (1,1,1) and moved", placed(box(2, 3, 4), rotation({1, 1, 1}, 0.7), {3.5, -2, 10}), 2, 3, 4, false},
        {"mirrored cube", mirrored(box(1, 1, 1)), 1, 1, 1, true},
        {"mirrored box", mirrored(box(2, 3, 4)), 2, 3, 4, true},
        {"mirrored, turned and moved", placed(mirrored(box(2, 3, 4)), rotation({1, -2, 0.5}, 2.2), {-1, 4, 0.25}), 2, 3, 4,
         false},
    };
    // All cases in one group, so each element's values land at its own position.
    const int n = static_cast<int>(std::size(cases));
    SolidGroup g(n);
    for (int i = 0; i < n; ++i) {
        g.set_brick(i, cases[i].brick);
        // A different density for each element exposes a value computed with a neighbour's density
        // or stored at the wrong position.
        g.rho[i] = 1000.0 + i;
    }
    ArgumentValues<args::ST_SINIUSR> v;
    siniusr(29, g, v);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const double volume = c.a * c.b * c.c;
        const double share = volume * g.rho[i] / 8;
        // A corner's squared distance from the centre is (a/2)^2 + (b/2)^2 + (c/2)^2, which is
        // where the division by 4 comes from. For the 2x3x4 box at position 1 the density is 1001,
        // so the share is 3003 and the inertia 3003 * 29 / 4 = 21771.75.
        const double inertia = share * (c.a * c.a + c.b * c.b + c.c * c.c) / 4;
        // A tolerance of 0 makes EXPECT_NEAR demand equality. The inertias below get a relative
        // 1e-12 in every case, even the exact ones. Volumes are expected positive for mirrored
        // bricks too.
        const double tolerance = c.exact ? 0.0 : 1e-13;
        EXPECT_NEAR(g.volume[i], volume, volume * tolerance) << c.what;
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(g.mass[k][i], share, share * tolerance) << c.what << ", node " << k + 1;
            EXPECT_NEAR(g.inertia[k][i], inertia, inertia * 1e-12) << c.what << ", node " << k + 1;
        }
        EXPECT_EQ((std::vector<double>{g.extra[0][i], g.extra[1][i], g.extra[2][i], g.extra[3][i]}),
                  (std::vector<double>{10, 10, 0, 0}))
            << c.what;
    }
    EXPECT_EQ(calls_of(host().calls()), expected_calls(1));  // once per call, not per element
}

TEST_F(SolidInitTest, SkewedBrickMatchesTheIndependentValuesBitForBit) {
    SolidGroup g(1);
    g.set_brick(0, zeltest::skewed_brick());
    g.rho[0] = zeltest::skewed_density;
    ArgumentValues<args::ST_SINIUSR> v;
    EXPECT_EQ(siniusr(29, g, v), trace(" ( IMAT =========           1 )", " volume =   28.528333333333329     "));
    // These are compared with EXPECT_EQ, so even a reordering of the floating-point sums in the
    // routine can fail this test. The nodes share one mass, and only their distances from the
    // centre make the inertias differ.
    const double inertias[8] = {248642.86812174472, 186707.41069986977, 244233.90335611979, 188456.99989257805,
                                233736.36819986979, 132190.21145507816, 322405.54848632804, 163052.96481445309};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(g.mass[k][0], 27993.427083333328) << "node " << k + 1;
        EXPECT_EQ(g.inertia[k][0], inertias[k]) << "node " << k + 1;
    }
}

TEST_F(SolidInitTest, InertiaIsTakenAboutTheCentreNodeByNode) {
    // A wedge-like brick: node 7 pulled out, so the nodes lie at different distances from
    // the centre (the mean of the eight nodes).
    Brick b = box(1, 1, 1);
    b[6] = {2, 2, 2};
    SolidGroup g(1);
    g.set_brick(0, b);
    g.rho[0] = 8.0;
    ArgumentValues<args::ST_SINIUSR> v;
    siniusr(29, g, v);
    // The sum is 5, so the centre is at 0.625 on each axis. Node 7 at (2, 2, 2) is then 1.375 away
    // along each, a squared distance of 5.671875.
    const double cx = (0 + 1 + 1 + 0 + 0 + 1 + 2 + 0) / 8.0;  // the same for y and z by symmetry
    // Density 8 times 0.125 is 1, so each node's mass equals the volume, whatever the volume of
    // this distorted brick turns out to be.
    const double share = g.volume[0] * 8.0 * 0.125;
    for (int k = 0; k < 8; ++k) {
        const double dx = b[k][0] - cx, dy = b[k][1] - cx, dz = b[k][2] - cx;
        EXPECT_DOUBLE_EQ(g.inertia[k][0], share * (dx * dx + dy * dy + dz * dz)) << "node " << k + 1;
        EXPECT_EQ(g.mass[k][0], share);
    }
}

TEST_F(SolidInitTest, TwoElementsFillBothAndTheCheckShowsTheFirst) {
    SolidGroup g(2);
    g.set_brick(0, box(2, 3, 4));
    g.set_brick(1, box(1, 1, 1));
    g.rho[1] = 2000.0;
    ArgumentValues<args::ST_SINIUSR> v;
    // Only the first element's volume, 24, appears in the printed check, although both are
    // computed.
    EXPECT_EQ(siniusr(29, g, v),
              trace(" ( IMAT =========           1 )", " volume =   24.000000000000000     "));
    EXPECT_EQ(g.volume, (std::vector<double>{24.0, 1.0}));
    for (int k = 0; k < 8; ++k) {
        // The second element has density 2000, so its mass is 1 * 2000 / 8 = 250 and its inertia
        // 250 * 0.75 = 187.5. The first gives 24 * 1000 / 8 = 3000 and 3000 * 7.25 = 21750.
        EXPECT_EQ(g.mass[k], (std::vector<double>{3000.0, 250.0}));
        EXPECT_EQ(g.inertia[k], (std::vector<double>{21750.0, 187.5}));
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g.extra[k], (k < 2 ? std::vector<double>{10, 10} : std::vector<double>{0, 0}));
}

TEST_F(SolidInitTest, ElementCountsOfZeroOrLessComputeNothingButStillAskForImat) {
    for (int nel : {0, -3}) {
        host().reset();
        host().set_service21_result(9);
        // The group keeps room for one element even when the count is 0 or negative. That lets the
        // brick be set and position 0 be inspected for stray writes.
        SolidGroup g(nel);
        g.set_brick(0, box(1, 1, 1));
        ArgumentValues<args::ST_SINIUSR> v;
        // There is no element 1 to show, so the check values are 0.
        EXPECT_EQ(siniusr(29, g, v), trace(" ( IMAT =========           9 )", " volume =   0.0000000000000000     ",
                                           " lC =   0.0000000000000000     "))
            << nel;
        EXPECT_EQ(v[7], 9);
        EXPECT_EQ(calls_of(host().calls()), expected_calls(9));
        EXPECT_EQ(g.volume[0], untouched);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(g.mass[k][0], untouched);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(g.inertia[k][0], untouched);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g.extra[k][0], untouched);
    }
}

TEST_F(SolidInitTest, EmptyTypesReportAndOtherTypesCallNothing) {
    struct Case {
        int type;
        std::string so_file;
        std::string printed;
    };
    const Case cases[] = {
        {30, "SOmodel_0030.scr", missing_routine_report("USER SOLID INITIALIZATION")},
        {31, "SOmodel_0031.scr", missing_routine_report("USER SOLID INITIALIZATION")},
        {28, "SOmodel_0028.scr", ""},
        {32, "SOmodel_0032.scr", ""},
        {0, "SOmodel_0000.scr", ""},
    };
    for (const Case& c : cases) {
        host().reset();
        // Types 30 and 31 have a slot without a routine, which gives the report and stop code 2.
        // The other types have no slot, so they print nothing and do not stop.
        SolidGroup g(1);
        g.set_brick(0, box(1, 1, 1));
        ArgumentValues<args::ST_SINIUSR> v;
        // No SI file is needed; the SO file is created and closed empty.
        EXPECT_EQ(siniusr(c.type, g, v), c.printed) << c.type;
        EXPECT_TRUE(file_exists(c.so_file)) << c.so_file;
        EXPECT_EQ(read_file(c.so_file), "");
        EXPECT_EQ(host().stop_codes(), c.printed.empty() ? std::vector<int>{} : std::vector<int>{2}) << c.type;
        EXPECT_TRUE(host().calls().empty());
        EXPECT_EQ(v[7], 1007);  // IMAT untouched
        EXPECT_EQ(unread(v), unread_before_call());
        EXPECT_EQ(g.volume[0], untouched);
        EXPECT_EQ(g.mass[0][0], untouched);
        // Each case must leave the directory as it found it, or the check after the loop, which
        // proves that no other file was created, would fail.
        std::filesystem::remove(c.so_file);
    }
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

TEST_F(ProbeSolidInitTest, TheSOUnitSitsBetweenArgumentsFiveAndSix) {
    // SINI31 of the probe lists its 104 arguments: ST_SINIUSR 4 and 5, the unit 31, 6..106.
    ArgumentValues<args::ST_SINIUSR> v;
    // Arguments are passed as they stand rather than through siniusr, so that each keeps a
    // recognisable value and a swapped position shows in the listing.
    auto args = v.args();
    args.root = const_cast<char*>("RUN");
    *args.type = 31;
    *args.root_length = 3;
    zelhost::StdoutCapture capture;
    call(args);
    // The count is 2 + 1 + 101 = 104. The values are read from v after the call, so this also
    // relies on the routine leaving arguments 4 to 106 unchanged.
    EXPECT_EQ(capture.finish(), list_line("SINI31", joined({v.range(4, 5), {31}, v.range(6, 106)})) + "\n");
    EXPECT_TRUE(file_exists("SORUN_0031.scr"));
    EXPECT_TRUE(host().stop_codes().empty());
}

}  // namespace
