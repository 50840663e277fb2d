// zelhost test on user solid elements (kind = "element"): the sample element 29's test
// files (the checks it fails marked as expected to, with their reasons), the fixture
// elements in C++ and in Fortran, bad node positions and motions, and a motion that
// inverts the element during the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

using zeltest::Outcome;
using zelhost::split_lines;

const std::string shipped = ZELHOST_MAT_TESTS;
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";

class ElementTest : public zeltest::ProgramTest {};

const std::string cube = "nodes = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0],\n"
                         "  [0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 1.0, 1.0]]\n";
const std::string loading = "[loading]\ntimes = [0.0, 0.01]\nsteps = 10\n";

TEST_F(ElementTest, ShippedElementTestFilesPassOrFailAsTheyAreExpectedTo) {
    const std::string element = shipped + "/element/";
    Outcome r = zelhost("test '" + element + "sample29_rotation.toml' '" + element + "sample29_distorted_stretch.toml' '" +
                        element + "sample29_patch.toml' '" + element + "sample29_hourglass.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[13],
              "PASS sample29_distorted_stretch: mass: the element's volume is the host's: fails as expected (the "
              "sample's five tetrahedra are exact for plane faces only; this brick's are warped): 100 rows; first failing "
              "at step 1, time 0.001: 1.10533332825, expected 1.097, error 0.00833; worst at step 100, time 0.1: "
              "1.22030091286, expected 1.21110081958, error 0.0092 (abs 0, rel 1e-06)");
    EXPECT_EQ(lines[23],
              "PASS sample29_patch: timestep: the element's time step is length over the law's wave speed: fails as "
              "expected (the sample stores the constant 10 into argument 160 whatever the element and its law): 100 "
              "rows; first failing at step 1, time 0.001: 10, expected 0.000178075124646, error 10; worst at step 1, "
              "time 0.001: 10, expected 0.000178075124646, error 10 (abs 0, rel 1e-06)");
    EXPECT_EQ(lines.back(), "4 test files, 0 failed; 27 checks, 0 failed");
    std::vector<std::string> csv = split_lines(
        zelhost::read_file((dir_ / "zelhost-test" / "sample29_patch" / "sample29_patch.csv").string()));
    ASSERT_EQ(csv.size(), 101u);
    EXPECT_EQ(csv[0], "step,time,volume,volume_host,jacobian_min,sig_xx,sig_yy,sig_zz,sig_xy,sig_yz,sig_zx,force_sum_x,"
                      "force_sum_y,force_sum_z,nodal_work,stress_work,mass,mass_host,dt_element,length,dt_bound");
}

// The fixture element 30 passes the patch test on a sheared brick (the imposed rate of
// deformation reproduced, its nodal forces cancelling, their work the stress work) and
// strains not at all under a rigid rotation with a translation; an hourglass mode it does
// not resist, which its test file marks as expected to fail. Its nodal masses are rho V,
// its time step the host's length over its law's wave speed.
TEST_F(ElementTest, TheFixtureElementPassesThePatchAndRigidBodyTests) {
    const std::string element = shipped + "/element/";
    Outcome r = zelhost(fixture + "test '" + element + "fixture30_patch.toml' '" + element + "fixture30_rigid.toml' '" +
                        element + "fixture30_hourglass.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "3 test files, 0 failed; 16 checks, 0 failed");
    // A stiffer claim fails: the element is checked, not the driver's own arithmetic.
    write("wrong.toml", "kind = \"element\"\ntype = 30\n[motion]\ngradient = [[1.0, 0.0, 0.0], [0.0, 0.0, 0.0], "
                        "[0.0, 0.0, 0.0]]\n" + loading +
                        "[[check]]\nname = \"E\"\ncolumn = \"sig_xx\"\nexpression = \"1000 * time\"\nrel = 1e-9\n");
    Outcome wrong = zelhost(fixture + "test wrong.toml");
    EXPECT_EQ(wrong.exit_code, 3);
    EXPECT_EQ(split_lines(wrong.out)[0],
              "FAIL wrong: E: 10 rows; first failing at step 1, time 0.001: 1.2, expected 1, error 0.2; worst at step "
              "10, time 0.01: 12, expected 10, error 2 (abs 0, rel 1e-09)");
}

// The Fortran fixture element 31 passes the patch, rigid-body, energy, mass and time step
// checks, resists an hourglass mode, and its time step follows a squeezed box as
// reference.py computes it.
TEST_F(ElementTest, TheFortranFixtureElementPassesEveryCheck) {
#ifndef ZELHOST_MAT_FORTRAN_FIXTURE
    GTEST_SKIP() << "no Fortran compiler: the Fortran fixture is not built";
#else
    const std::string element = shipped + "/element/fortran/";
    Outcome r = zelhost(std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE + "' test '" + element +
                        "patch.toml' '" + element + "rigid.toml' '" + element + "hourglass.toml' '" + element +
                        "squeeze.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "4 test files, 0 failed; 28 checks, 0 failed");
    std::vector<std::string> csv =
        split_lines(zelhost::read_file((dir_ / "zelhost-test" / "squeeze" / "squeeze.csv").string()));
    ASSERT_EQ(csv.size(), 51u);
#endif
}

// A built-in check expands into ordinary column checks named after it: the fixture
// element passes patch, energy, mass and timestep; the sample all but the time step,
// which its file marks. The time step is held within a tenth of the bound and the bound
// itself; a check expected to fail passes when one of its column checks fails, and fails
// when all pass.
TEST_F(ElementTest, BuiltInChecksExpandIntoColumnChecks) {
    const std::string element = shipped + "/element/";
    Outcome r = zelhost(fixture + "test '" + element + "fixture30_builtin.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.back(), "1 test files, 0 failed; 9 checks, 0 failed");
    Outcome sample = zelhost("test '" + element + "sample29_builtin.toml'");
    EXPECT_EQ(sample.exit_code, 0) << sample.out << sample.err;
    EXPECT_EQ(split_lines(sample.out).back(), "1 test files, 0 failed; 9 checks, 0 failed");
    write("fast.toml", "kind = \"element\"\ntype = 30\nwave_speed = 2.0\n" + loading + "[[check]]\nbuiltin = \"timestep\"\n");
    Outcome fast = zelhost(fixture + "test fast.toml");
    EXPECT_EQ(fast.exit_code, 3);
    EXPECT_EQ(split_lines(fast.out)[0],
              "FAIL fast: timestep: the element's time step is not above length over the law's wave speed: 10 rows; "
              "first failing at step 1, time 0.001: 0.912870929175, expected 0.5, error 0.413; worst at step 1, time "
              "0.001: 0.912870929175, expected 0.5, error 0.413 (abs 0, rel 1e-09)");
    write("slow.toml", "kind = \"element\"\ntype = 29\nwave_speed = 0.001\n" + loading + "[[check]]\nbuiltin = \"timestep\"\n");
    Outcome slow = zelhost("test slow.toml");
    EXPECT_EQ(slow.exit_code, 3);
    EXPECT_EQ(split_lines(slow.out),
              (std::vector<std::string>{
                  "PASS slow: timestep: the element's time step is not above length over the law's wave speed: 10 "
                  "rows; nearest the tolerance at time 0.01: 10, expected 10, error 0 (abs 0, rel 1e-09)",
                  "FAIL slow: timestep: the element's time step is at least a tenth of that bound: 10 rows; first "
                  "failing at step 1, time 0.001: 10, expected 100, error 90; worst at step 1, time 0.001: 10, "
                  "expected 100, error 90 (abs 0, rel 1e-09)",
                  "1 test files, 1 failed; 2 checks, 1 failed"}));
    write("gone.toml", "kind = \"element\"\ntype = 30\nwave_speed = 1.0954451150103321\n" + loading +
                           "[[check]]\nbuiltin = \"timestep\"\nexpected_failure = \"too slow\"\n");
    Outcome gone = zelhost(fixture + "test gone.toml");
    EXPECT_EQ(gone.exit_code, 3);
    EXPECT_EQ(split_lines(gone.out).back(), "1 test files, 1 failed; 2 checks, 2 failed");
}

// The element file that must fail: a time step claimed against a wave speed the fixture
// element's law does not have; exit 3 and the failure in the JUnit file.
TEST_F(ElementTest, AnElementTestThatMustFailGivesExitThreeAndItsJUnitFailure) {
    std::filesystem::copy(shipped + "/fail/element_timestep_claim.toml", dir_ / "claim.toml");
    Outcome r = zelhost(fixture + "test claim.toml --junit junit.xml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.out,
              "FAIL claim: timestep: never above length over the wave speed: 10 rows; first failing at step 1, time "
              "0.001: 0.912870929175, expected 0.5, error 0.413; worst at step 1, time 0.001: 0.912870929175, expected "
              "0.5, error 0.413 (abs 0, rel 1e-09)\n"
              "PASS claim: mass: the initialisation's nodal masses are rho V: 10 rows; nearest the tolerance at time "
              "0.01: 1000, expected 1000, error 1.14e-13 (abs 0, rel 1e-12)\n"
              "1 test files, 1 failed; 2 checks, 1 failed\n");
    EXPECT_EQ(zelhost::read_file((dir_ / "junit.xml").string()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"zelhost test\" tests=\"3\" failures=\"1\">\n"
              "  <testsuite name=\"claim\" file=\"claim.toml\" tests=\"3\" failures=\"1\">\n"
              "    <testcase classname=\"claim\" name=\"run\"/>\n"
              "    <testcase classname=\"claim\" name=\"timestep: never above length over the wave speed\">\n"
              "      <failure message=\"10 rows; first failing at step 1, time 0.001: 0.912870929175, expected 0.5, error "
              "0.413; worst at step 1, time 0.001: 0.912870929175, expected 0.5, error 0.413 (abs 0, rel 1e-09)\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"claim\" name=\"mass: the initialisation's nodal masses are rho V\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// A check expected to fail that passes is a failure: the limit it names is gone.
TEST_F(ElementTest, ACheckExpectedToFailThatPassesFails) {
    write("gone.toml", "kind = \"element\"\ntype = 29\n" + loading +
                           "[[check]]\nname = \"volume\"\ncolumn = \"volume\"\nexpression = \"1\"\nrel = 1e-6\n"
                           "expected_failure = \"warped faces\"\n");
    Outcome r = zelhost("test gone.toml");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(split_lines(r.out)[0],
              "FAIL gone: volume: passed, yet it is expected to fail (warped faces): 10 rows; nearest the tolerance at "
              "time 0.01: 1, expected 1, error 0 (abs 0, rel 1e-06)");
}

TEST_F(ElementTest, BadElementTestFilesGiveOneMessageNamingFileLineAndKey) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"kind = \"element\"\ntype = 29\nnodes = [[0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 1.0, 1.0],\n"
         "  [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0]]\n" + loading,
         "bad.toml:3: nodes: the element is inverted or flat: the Jacobian at node 1 is -1, volume -1"},
        {"kind = \"element\"\ntype = 29\nnodes = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0],\n"
         "  [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0]]\n" + loading,
         "bad.toml:3: nodes: the element is inverted or flat: the Jacobian at node 1 is 0, volume 0"},
        {"kind = \"element\"\ntype = 29\nnodes = [[0.0, 0.0, 0.0]]\n" + loading,
         "bad.toml:3: nodes: wants 8 nodes, each [x, y, z]"},
        {"kind = \"element\"\ntype = 28\n" + loading,
         "bad.toml:2: type: user solid type 28 reaches no routine; ENG_SUSER runs 29, 30 and 31"},
        {"kind = \"element\"\ntype = 29\n[motion]\ngradient = [[1.0, 0.0, 0.0], [0.0, 0.0, 0.0]]\n" + loading,
         "bad.toml:4: motion.gradient: wants three rows of three numbers"},
        {"kind = \"element\"\ntype = 29\n[motion]\nspin = 1.0\n" + loading, "bad.toml:4: motion.spin: unknown key"},
        {"kind = \"element\"\ntype = 29\nwave_speed = -5.0\n" + loading,
         "bad.toml:3: wave_speed: wants the law's wave speed, a positive number, not -5"},
        {"kind = \"element\"\ntype = 29\n" + loading + "[[check]]\ncolumn = \"dt_bound\"\nexpression = \"1\"\n",
         "bad.toml:7: check[0].column: no CSV column is named dt_bound (it wants wave_speed, the law's wave speed)"},
        {"kind = \"element\"\ntype = 29\n" + loading + "[[check]]\nbuiltin = \"spin\"\n",
         "bad.toml:7: check[0].builtin: wants patch, rigid, energy, timestep, mass or hourglass, not spin"},
        {"kind = \"element\"\ntype = 29\n" + loading + "[[check]]\nbuiltin = \"timestep\"\n",
         "bad.toml:7: check[0].builtin: timestep wants wave_speed, the law's wave speed"},
        {"kind = \"element\"\ntype = 29\n" + loading + "[[check]]\nbuiltin = \"mass\"\ncolumn = \"volume\"\n",
         "bad.toml:8: check[0].column: unknown key"},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost("test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        EXPECT_EQ(run_log("bad"), std::vector<std::string>{std::string("zelhost: ") + c.message}) << c.text;
    }
}

// The sample's volume is a sum of unsigned tetrahedra: only the host sees the inversion.
TEST_F(ElementTest, AMotionThatInvertsTheElementIsReportedWithItsStep) {
    write("squash.toml", "kind = \"element\"\ntype = 29\n" + cube +
                             "[motion]\ngradient = [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, -1500.0]]\n" + loading);
    Outcome r = zelhost("test squash.toml");
    EXPECT_EQ(r.exit_code, 9) << r.out << r.err;
    EXPECT_EQ(run_log("squash")[0],
              "zelhost: the motion inverts the element at step 1, time 0.001: the Jacobian at node 1 is -0.5");
    // Its replay holds the settings and the loading through that step, and fails alike.
    std::filesystem::copy(dir_ / "zelhost-test" / "squash" / "replay.toml", dir_ / "again.toml");
    Outcome again = zelhost("test again.toml");
    EXPECT_EQ(again.exit_code, 9);
    EXPECT_EQ(run_log("again")[0], run_log("squash")[0]);
}

// An element that writes where it was handed nothing fails the call with the argument and
// the offset, and its replay fails alike.
TEST_F(ElementTest, AnElementWritingPastItsBlocksIsReportedWithArgumentAndOffset) {
    write("past.toml", "kind = \"element\"\ntype = 31\n" + cube +
                           "[motion]\ngradient = [[1.0, 0.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]\n" + loading);
    Outcome r = zelhost(fixture + "test past.toml");
    EXPECT_EQ(r.exit_code, 7) << r.out << r.err;
    EXPECT_EQ(run_log("past")[0],
              "zelhost: ENG_SUSER (slot SUSER31) wrote outside the blocks it was handed at step 1, time 0.001, iteration 0: "
              "argument 11 (SIG) value 8 (index 7, past the 7 values an element holds) set to 1");
    std::filesystem::copy(dir_ / "zelhost-test" / "past" / "replay.toml", dir_ / "again.toml");
    Outcome again = zelhost(fixture + "test again.toml");
    EXPECT_EQ(again.exit_code, 7);
    EXPECT_EQ(run_log("again")[0], run_log("past")[0]);
}

}  // namespace
