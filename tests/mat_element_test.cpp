// zelhost test on user solid elements (kind = "element"): the sample element 29's test
// files (one check marked as expected to fail, with its reason), bad node positions and
// motions, and a motion that inverts the element during the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "zelhost/capture.hpp"

namespace {

using zeltest::Outcome;
using zelhost::split_lines;

const std::string shipped = ZELHOST_MAT_TESTS;
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";

class ElementTest : public zeltest::ProgramTest {
protected:
    void write(const std::string& name, const std::string& text) { zelhost::write_file((dir_ / name).string(), text); }
    std::vector<std::string> run_log(const std::string& name) {
        return split_lines(zelhost::read_file((dir_ / "zelhost-test" / name / "run.log").string()));
    }
};

const std::string cube = "nodes = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0],\n"
                         "  [0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 1.0, 1.0]]\n";
const std::string loading = "[loading]\ntimes = [0.0, 0.01]\nsteps = 10\n";

TEST_F(ElementTest, ShippedElementTestFilesPassOrFailAsTheyAreExpectedTo) {
    const std::string element = shipped + "/element/";
    Outcome r = zelhost("test '" + element + "sample29_rotation.toml' '" + element + "sample29_distorted_stretch.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3],
              "PASS sample29_distorted_stretch: mass: the element's volume is the host's: fails as expected (the "
              "sample's five tetrahedra are exact for plane faces only; this brick's are warped): 100 rows; first failing "
              "at step 1, time 0.001: 1.10533332825, expected 1.097, error 0.00833; worst at step 100, time 0.1: "
              "1.22030091286, expected 1.21110081958, error 0.0092 (abs 0, rel 1e-06)");
    EXPECT_EQ(lines.back(), "2 test files, 0 failed; 6 checks, 0 failed");
}

// The fixture element 30 passes the patch test on a sheared brick (the imposed rate of
// deformation reproduced, its nodal forces cancelling, their work the stress work) and
// strains not at all under a rigid rotation with a translation; an hourglass mode it does
// not resist, which its test file marks as expected to fail.
TEST_F(ElementTest, TheFixtureElementPassesThePatchAndRigidBodyTests) {
    const std::string element = shipped + "/element/";
    Outcome r = zelhost(fixture + "test '" + element + "fixture30_patch.toml' '" + element + "fixture30_rigid.toml' '" +
                        element + "fixture30_hourglass.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "3 test files, 0 failed; 14 checks, 0 failed");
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

}  // namespace
