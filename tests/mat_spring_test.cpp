// zelhost test on user springs (kind = "spring"): the fixture spring's test files against
// their references, one that must fail, the spring types no engine routine runs, bad
// input, and springs that go wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

namespace fs = std::filesystem;
using zeltest::Outcome;
using zelhost::split_lines;

const std::string shipped = ZELHOST_MAT_TESTS;
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";

class SpringTest : public zeltest::ProgramTest {
protected:
    // The run's first own line (the reader's listing may come before it or after).
    std::string first_message(const std::string& name) {
        for (const std::string& line : run_log(name))
            if (line.rfind("zelhost: ", 0) == 0) return line;
        return "";
    }
};

// Force against the motion, unloading, the energy of a cycle at two rates, the motion the
// driver's Newton finds for imposed forces (spring/*.csv of reference.py), the elastic
// components against their closed form.
TEST_F(SpringTest, ShippedSpringTestFilesPassAgainstTheirIndependentReferences) {
    const std::string spring = shipped + "/spring/";
    Outcome r = zelhost(fixture + "test '" + spring + "cycle.toml' '" + spring + "cycle_slow.toml' '" + spring +
                        "elastic.toml' '" + spring + "force.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "4 test files, 0 failed; 18 checks, 0 failed");
    std::vector<std::string> csv = split_lines(zelhost::read_file((dir_ / "zelhost-test" / "cycle" / "cycle.csv").string()));
    ASSERT_EQ(csv.size(), 62u);  // the header, the state before the first step, 60 steps
    EXPECT_EQ(csv[1], "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(csv[0], "step,time,u_x,u_y,u_z,r_x,r_y,r_z,f_x,f_y,f_z,m_x,m_y,m_z,stiffness,energy,work");
}

TEST_F(SpringTest, ASpringTestThatMustFailGivesExitThreeAndItsJUnitFailure) {
    fs::copy(shipped + "/fail/spring_linear_claim.toml", dir_ / "claim.toml");
    Outcome r = zelhost(fixture + "test claim.toml --junit junit.xml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.out,
              "FAIL claim: linear along x: 4 rows; first failing at step 1, time 0.25: 25.2, expected 25, error 0.2; "
              "worst at step 4, time 1: 50.2, expected 100, error 49.8 (abs 0, rel 1e-12)\n"
              "PASS claim: the spring's own energy is the work of its forces: 4 rows; nearest the tolerance at time 1: "
              "3.7675, expected 3.7675, error 0 (abs 0, rel 1e-12)\n"
              "1 test files, 1 failed; 2 checks, 1 failed\n");
    EXPECT_EQ(zelhost::read_file((dir_ / "junit.xml").string()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"zelhost test\" tests=\"3\" failures=\"1\">\n"
              "  <testsuite name=\"claim\" file=\"claim.toml\" tests=\"3\" failures=\"1\">\n"
              "    <testcase classname=\"claim\" name=\"run\"/>\n"
              "    <testcase classname=\"claim\" name=\"linear along x\">\n"
              "      <failure message=\"4 rows; first failing at step 1, time 0.25: 25.2, expected 25, error 0.2; "
              "worst at step 4, time 1: 50.2, expected 100, error 49.8 (abs 0, rel 1e-12)\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"claim\" name=\"the spring's own energy is the work of its forces\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// Types 37 to 42 are initialised by the starter and run by no engine routine: a run would
// give their springs no force, so the driver refuses them, as it does types that reach
// no routine at all, and loadings that move nothing or both move and load one component.
TEST_F(SpringTest, BadSpringTestFilesGiveOneMessageNamingFileLineAndKey) {
    const std::string motion = "[loading]\ntimes = [0.0, 1.0]\nsteps = 2\nu_x = [0.0, 0.1]\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"kind = \"spring\"\ntype = 37\n" + motion,
         "bad.toml:2: type: spring type 37 has a starter initialisation (RINIUSR4), yet ENG_RUSER calls no routine for "
         "it: the engine runs types 29, 30 and 31 only, and the spring would have no force"},
        {"kind = \"spring\"\ntype = 42\n" + motion,
         "bad.toml:2: type: spring type 42 has a starter initialisation (RINIUSR9), yet ENG_RUSER calls no routine for "
         "it: the engine runs types 29, 30 and 31 only, and the spring would have no force"},
        {"kind = \"spring\"\ntype = 32\n" + motion,
         "bad.toml:2: type: spring type 32 reaches no routine; ENG_RUSER runs 29, 30 and 31"},
        {"kind = \"spring\"\n" + motion, "bad.toml:1: type: is missing"},
        {"kind = \"spring\"\ntype = 29\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\n",
         "bad.toml:3: loading: gives the spring no motion: none of u_x, u_y, u_z, r_x, r_y, r_z (moved) or f_x, f_y, "
         "f_z, m_x, m_y, m_z (loaded)"},
        {"kind = \"spring\"\ntype = 29\n[loading]\n[[loading.block]]\ntimes = [0.0, 1.0]\nsteps = 2\nu_x = [0.0, 0.1]\n"
         "[[loading.block]]\ntimes = [1.0, 2.0]\nsteps = 2\n",
         "bad.toml:8: loading.block[1]: gives the spring no motion: none of u_x, u_y, u_z, r_x, r_y, r_z (moved) or f_x, "
         "f_y, f_z, m_x, m_y, m_z (loaded)"},
        {"kind = \"spring\"\ntype = 29\n", "bad.toml:1: loading: is missing"},
        {"kind = \"spring\"\ntype = 29\n[loading]\n[[loading.block]]\ntimes = [0.0, 1.0]\nsteps = 2\nu_x = [0.0, 0.1]\n"
         "[[loading.block]]\ntimes = [1.0, 2.0]\nsteps = 2\nf_x = [10.0, 20.0]\n",
         "bad.toml:11: loading.block[1].f_x: the loading moves the spring by u_x as well; a component is either moved "
         "or loaded"},
        {"kind = \"spring\"\ntype = 29\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\nu_w = [0.0, 0.1]\n",
         "bad.toml:6: loading.u_w: unknown key; a spring is moved by u_x, u_y, u_z, r_x, r_y or r_z, or loaded by f_x, "
         "f_y, f_z, m_x, m_y or m_z"},
        // Spring 30 returns no force at all: no motion can meet an imposed one.
        {"kind = \"spring\"\ntype = 30\n[loading]\ntimes = [0.0, 0.4]\nsteps = 2\nf_x = [0.0, 1.0]\n",
         "bad.toml:3: loading: impossible control: the loading imposes forces, but the spring's force does not respond "
         "to its motion (step 1)"},
        {"kind = \"spring\"\ntype = 29\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\nu_x = [0.0]\n",
         "bad.toml:6: loading.u_x: wants one value per time"},
        {"kind = \"spring\"\ntype = 29\nfamily = \"solid\"\n" + motion, "bad.toml:3: family: unknown key"},
        {"kind = \"spring\"\ntype = 29\n" + motion + "[[check]]\nbuiltin = \"mass\"\n",
         "bad.toml:8: check[0].builtin: built-in checks are an element's (kind = \"element\")"},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        EXPECT_EQ(run_log("bad"), std::vector<std::string>{std::string("zelhost: ") + c.message}) << c.text;
    }
}

// A spring that writes outside its blocks, or returns a force that is not a number, is
// reported with the step, time and argument; a force Newton does not meet, with its step.
TEST_F(SpringTest, ASpringThatGoesWrongIsReportedWithStepTimeAndArgument) {
    const std::string motion = "[loading]\ntimes = [0.0, 1.0]\nsteps = 4\nu_x = [0.0, 0.1]\n";
    write("outside.toml", "kind = \"spring\"\ntype = 30\n" + motion);
    Outcome outside = zelhost(fixture + "test outside.toml");
    EXPECT_NE(outside.exit_code, 0);
    EXPECT_EQ(run_log("outside")[0],
              "zelhost: ENG_RUSER (slot RUSER30) wrote outside the blocks it was handed at step 3, time 0.75, iteration "
              "0: argument 23 (STIFFNESS), offset 129 (1 past its 129 values)");
    // Its replay runs the loading through the failing step, one step per time, and fails alike.
    fs::copy(dir_ / "zelhost-test" / "outside" / "replay.toml", dir_ / "again.toml");
    Outcome again = zelhost(fixture + "test again.toml");
    EXPECT_EQ(again.exit_code, outside.exit_code);
    EXPECT_EQ(run_log("again")[0], run_log("outside")[0]);
    // Newton held to one iteration cannot meet an imposed force; its replay keeps that.
    write("newton.toml", "kind = \"spring\"\ntype = 29\n[newton]\niterations = 1\n[loading]\ntimes = [0.0, 1.0]\n"
                         "steps = 4\nf_x = [0.0, 20.0]\n");
    Outcome newton = zelhost(fixture + "test newton.toml");
    EXPECT_EQ(newton.exit_code, 5);
    EXPECT_EQ(first_message("newton"),
              "zelhost: step 1, time 0.25: Newton did not converge in 1 iterations (largest residual 5 in f_x)");
    fs::copy(dir_ / "zelhost-test" / "newton" / "replay.toml", dir_ / "newton_again.toml");
    Outcome newton_again = zelhost(fixture + "test newton_again.toml");
    EXPECT_EQ(newton_again.exit_code, 5);
    EXPECT_EQ(first_message("newton_again"), first_message("newton"));
    write("nan.toml", "kind = \"spring\"\ntype = 31\n" + motion);
    Outcome nan = zelhost(fixture + "test nan.toml");
    EXPECT_NE(nan.exit_code, 0);
    EXPECT_EQ(run_log("nan")[0],
              "zelhost: ENG_RUSER (slot RUSER31) returned a non-finite value at step 3, time 0.75, iteration 0: "
              "argument 17 (FX) is nan");
}

}  // namespace
