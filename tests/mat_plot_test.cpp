// What a law's author looks at: derived columns in checks and plots, several plots per test
// with legends that say what each curve is, named and initial state, the state before the
// first step as row 0, and the HTML run report, of a passing run and of failing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

namespace fs = std::filesystem;
using zeltest::Outcome;
using zelhost::split_lines;

const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";
// The fixture's von Mises law: E 210000, nu 0.3, yield stress 250, hardening 10000; its
// plastic strain and yield stress in argument 53.
const std::string von_mises =
    "law = 30\nsi = [\"             210000.                 0.3                250.              10000.\"]\n"
    "density = 7800.0\n";

class PlotTest : public zeltest::ProgramTest {
protected:
    std::vector<std::string> lines_of(const fs::path& file) { return split_lines(zelhost::read_file(file.string())); }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

std::string check(const std::string& column, const std::string& expression, const std::string& name = "") {
    return "[[check]]\ncolumn = \"" + column + "\"\nexpression = \"" + expression + "\"\nabs = 1e-9\nrel = 1e-9\n" +
           (name.empty() ? "" : "name = \"" + name + "\"\n");
}

// Each derived column against its closed form, along loadings whose stresses the law makes:
// pure shear (principal stresses +-tau, q = sqrt(3) tau), uniaxial stress (p = -sig/3, q = sig)
// and a tension with shear, whose principal stresses are the in-plane pair and sig_zz.
TEST_F(PlotTest, DerivedColumnsFollowTheirClosedFormsInChecks) {
    struct Case {
        const char* name;
        std::string loading, checks;
    };
    const std::string block = "[loading]\ntimes = [0.0, 1.0]\nsteps = 10\n";
    const std::vector<Case> cases = {
        {"shear", block + "xy = { strain = [0.0, 0.001] }\n",
         check("q", "sqrt(3) * sig_xy") + check("von_mises", "sqrt(3) * sig_xy") + check("p", "0") +
             check("sig_1", "sig_xy") + check("sig_2", "0") + check("sig_3", "-sig_xy") +
             check("eps_eq", "2 / sqrt(3) * eps_xy") + check("eps_norm", "sqrt(2) * eps_xy") + check("eps_vol", "0")},
        {"tension", block + "xx = { strain = [0.0, 0.002] }\nyy = { stress = [0.0, 0.0] }\nzz = { stress = [0.0, 0.0] }\n",
         check("p", "-sig_xx / 3") + check("q", "sig_xx") + check("sig_1", "sig_xx") + check("sig_2", "0") +
             check("sig_3", "0") + check("eps_vol", "eps_xx + eps_yy + eps_zz")},
        {"tension_shear", block + "xx = { strain = [0.0, 0.0002] }\nxy = { strain = [0.0, 0.0003] }\n",
         check("sig_1", "(sig_xx + sig_yy) / 2 + sqrt(((sig_xx - sig_yy) / 2) ^ 2 + sig_xy ^ 2)") +
             check("sig_2", "sig_zz") +
             check("sig_3", "(sig_xx + sig_yy) / 2 - sqrt(((sig_xx - sig_yy) / 2) ^ 2 + sig_xy ^ 2)") +
             check("q", "sqrt(((sig_xx - sig_yy) ^ 2 + (sig_yy - sig_zz) ^ 2 + (sig_zz - sig_xx) ^ 2) / 2 + 3 * sig_xy ^ 2)")},
    };
    std::string files;
    int checks = 0;
    for (const Case& c : cases) {
        write(std::string(c.name) + ".toml", von_mises + c.loading + c.checks);
        files += std::string(" ") + c.name + ".toml";
        for (std::size_t at = c.checks.find("[[check]]"); at != std::string::npos; at = c.checks.find("[[check]]", at + 1))
            ++checks;
    }
    Outcome r = zelhost(fixture + "test" + files);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "3 test files, 0 failed; " + std::to_string(checks) + " checks, 0 failed");
    // A wrong closed form fails: the checks read the derived values, not the formula twice.
    write("wrong.toml", von_mises + cases[0].loading + check("q", "sig_xy", "q is not tau"));
    Outcome wrong = zelhost(fixture + "test wrong.toml");
    EXPECT_EQ(wrong.exit_code, 3) << wrong.out << wrong.err;
    EXPECT_EQ(split_lines(wrong.out).back(), "1 test files, 1 failed; 1 checks, 1 failed");
}

// Two [[plot]] tables: two files, any column against time, legends naming the column and
// where each curve comes from; the CSV holds the measured columns only, from row 0.
TEST_F(PlotTest, PlotTablesWriteAFileEachWithLegendsNamingColumnAndSource) {
    write("two.toml", von_mises + "state = [\"53:2\"]\n" +
                          "[loading]\ntimes = [0.0, 1.0]\nsteps = 4\nxx = { strain = [0.0, 0.004] }\n"
                          "yy = { stress = [0.0, 0.0] }\nzz = { stress = [0.0, 0.0] }\n"
                          "[[plot]]\nx = \"time\"\ny = [\"q\", \"state_53_2\"]\n"
                          "[[plot]]\ntitle = \"stress against strain\"\nx = \"eps_xx\"\ny = \"sig_xx\"\n" +
                          check("sig_xx", "250 + 10000 * state_53_1", "on the yield surface") +
                          check("state_53_2", "250 + 10000 * state_53_1"));
    Outcome r = zelhost(fixture + "test two.toml");
    ASSERT_EQ(r.exit_code, 3) << r.out << r.err;  // the first step is elastic: below the yield surface
    EXPECT_EQ(split_lines(r.out)[0],
              "FAIL two: on the yield surface: 4 rows; first failing at step 1, time 0.25: 210, expected 250, error 40; "
              "worst at step 1, time 0.25: 210, expected 250, error 40 (abs 1e-09, rel 1e-09)");
    const fs::path run = dir_ / "zelhost-test" / "two";
    std::vector<std::string> first = lines_of(run / "two.svg"), second = lines_of(run / "two-2.svg");
    EXPECT_TRUE(has(first, "<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">two: solid law 30, piecewise loading</text>"));
    EXPECT_TRUE(has(first, "<text x=\"596\" y=\"54\">q (run)</text>"));
    EXPECT_TRUE(has(first, "<text x=\"596\" y=\"74\">state_53_2 (run)</text>"));
    EXPECT_TRUE(has(first, "<text x=\"596\" y=\"94\">250 + 10000 * state_53_1 (expression)</text>"));
    EXPECT_TRUE(has(first, "<text x=\"320\" y=\"462\" text-anchor=\"middle\">time</text>"));
    EXPECT_TRUE(has(second, "<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">stress against strain</text>"));
    EXPECT_TRUE(has(second, "<text x=\"596\" y=\"54\">sig_xx (run)</text>"));
    EXPECT_TRUE(has(second, "<text x=\"596\" y=\"74\">250 + 10000 * state_53_1 (expression)</text>"));
    auto curves = [](const std::vector<std::string>& svg) {
        return std::count_if(svg.begin(), svg.end(), [](const std::string& l) { return l.rfind("<polyline", 0) == 0; });
    };
    EXPECT_EQ(curves(first), 3);
    EXPECT_EQ(curves(second), 2);
    std::vector<std::string> csv = lines_of(run / "two.csv");
    ASSERT_EQ(csv.size(), 6u);  // the header, row 0, four steps
    EXPECT_EQ(csv[0],
              "step,eps_xx,eps_yy,eps_zz,eps_xy,eps_yz,eps_zx,sig_xx,sig_yy,sig_zz,sig_xy,sig_yz,sig_zx,sound_speed,"
              "time,state_53_1,state_53_2");
    EXPECT_EQ(csv[1], "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(PlotTest, PlotsNamingNoColumnAreRefusedWithTheKey) {
    struct Case {
        std::string plot, message;
    };
    const std::string loading = "[loading]\npath = \"uniaxial\"\nsteps = 2\n";
    const std::vector<Case> cases = {
        {"plot = \"q:nothing\"\n", "bad.toml:4: plot: wants pairs of columns such as xx:xx,yy:xx or q:time"},
        {"[[plot]]\nx = \"time\"\ny = [\"q\", \"qq\"]\n", "bad.toml:6: plot[0].y: no column is named qq"},
        {"[[plot]]\nx = \"tim\"\ny = \"q\"\n", "bad.toml:5: plot[0].x: no column is named tim"},
        {"[[plot]]\ny = \"q\"\n", "bad.toml:4: plot[0].x: is missing: the column along the x axis"},
        {"[[plot]]\nx = \"time\"\ny = \"q\"\ncolour = \"red\"\n", "bad.toml:7: plot[0].colour: unknown key"},
    };
    for (const Case& c : cases) {
        write("bad.toml", von_mises + c.plot + loading);
        Outcome r = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.plot;
        EXPECT_EQ(split_lines(r.out)[0], "FAIL bad: run: " + c.message + " (exit 64; see " +
                                              (dir_ / "zelhost-test" / "bad" / "run.log").string() + ")")
            << c.plot;
    }
    // On the command line any pair of columns, derived ones and time included.
    Outcome ok = zelhost(fixture + "mat --law 30 --si '             210000.                 0.3                250.    "
                                   "          10000.' --state eps_p=53:1 --steps 3 --plot eps_p:xx,q:time,sig_1:eps_eq");
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

// Named state columns and initial values: the law starts from them (a plastic strain given
// before the first step moves its yield stress), row 0 shows them, and mistakes name the key.
TEST_F(PlotTest, NamedStateAndInitialValuesReachTheLawAndRowZero) {
    write("named.toml", von_mises + "[state]\neps_p = \"53:1\"\nyield = \"53:2\"\n[initial]\neps_p = 0.005\nsig_xy = 0.0\n" +
                            "[loading]\ntimes = [0.0, 1.0]\nsteps = 2\nxx = { strain = [0.0, 0.0025] }\n"
                            "yy = { stress = [0.0, 0.0] }\nzz = { stress = [0.0, 0.0] }\n" +
                            check("yield", "250 + 10000 * eps_p"));
    Outcome r = zelhost(fixture + "test named.toml");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> csv = lines_of(dir_ / "zelhost-test" / "named" / "named.csv");
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[0],
              "step,eps_xx,eps_yy,eps_zz,eps_xy,eps_yz,eps_zx,sig_xx,sig_yy,sig_zz,sig_xy,sig_yz,sig_zx,sound_speed,"
              "time,eps_p,yield");
    EXPECT_EQ(csv[1], "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.0050000000000000001,0");
    // Step 1 stays elastic under the yield stress of 300 the initial plastic strain gives
    // (262.5 MPa; without it the law yields at 250).
    std::vector<std::string> step1;
    std::stringstream row(csv[2]);
    for (std::string cell; std::getline(row, cell, ',');) step1.push_back(cell);
    ASSERT_EQ(step1.size(), 17u);
    EXPECT_EQ(std::stod(step1[7]), 262.5);
    EXPECT_EQ(step1[15], "0.0050000000000000001");
    EXPECT_EQ(std::stod(step1[16]), 300.0);

    // Law 29 adds its increments to the stress it is handed: an initial stress stays in every step.
    Outcome offset = zelhost("mat --si '             210000.                 0.3' --path uniaxial --steps 2 "
                             "--increment 1e-4 --initial sig_yy=1000 --initial sig_xy=-5");
    ASSERT_EQ(offset.exit_code, 0) << offset.err;
    std::vector<std::string> rows = lines_of(dir_ / "mat.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "0,0,0,0,0,0,0,0,1000,0,-5,0,0,0,0");
    EXPECT_EQ(rows[3], "2,0.00020000000000000001,0,0,0,0,0,6.0000000000000002e-05,1042,42,-5,0,0,6201.7367294604228,"
                       "1.9999999999999999e-06");

    struct Mistake {
        std::string table, message;
    };
    const std::vector<Mistake> mistakes = {
        {"[state]\neps_p = \"53\"\nsig_xx = \"53:2\"\n", "bad.toml:6: state.sig_xx: the state column sig_xx is named twice"},
        {"[state]\n\"2p\" = \"53:1\"\n",
         "bad.toml:5: state.2p: wants a string N:K or VN:K (value K of argument N or field VN), and a name of letters, digits and _"},
        {"state = [\"53:2\"]\n[initial]\nstate_53_3 = 1.0\n",
         "bad.toml:6: initial.state_53_3: names no stress, strain or state column: state_53_3"},
        {"[initial]\nsig_xx = \"1\"\n", "bad.toml:5: initial.sig_xx: wants a number"},
    };
    for (const Mistake& m : mistakes) {
        write("bad.toml", von_mises + m.table + "[loading]\npath = \"uniaxial\"\n");
        Outcome bad = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(bad.exit_code, 64) << m.table;
        EXPECT_EQ(split_lines(bad.out)[0], "FAIL bad: run: " + m.message + " (exit 64; see " +
                                               (dir_ / "zelhost-test" / "bad" / "run.log").string() + ")")
            << m.table;
    }
    Outcome shell = zelhost("mat --family shell --si '             210000.                 0.3' --initial sig_zz=1");
    EXPECT_EQ(shell.exit_code, 64);
    EXPECT_EQ(shell.err, "zelhost: --initial sig_zz=1: the shell law holds no zz stress\n");
}

// The report of a passing test file and of one whose law crashes, and of a plain run whose
// law returns NaN: the page's outcome, its checks with their figures, its plots, and the
// replay command where a replay file was left.
TEST_F(PlotTest, TheRunReportHoldsPlotsChecksListingLogAndTheReplay) {
    write("good.toml", von_mises + "plot = \"q:time\"\n[loading]\ntimes = [0.0, 1.0]\nsteps = 4\n" +
                           "xy = { strain = [0.0, 0.001] }\n" + check("p", "0"));
    std::vector<std::string> tests = {"good.toml"};
#ifndef __SANITIZE_THREAD__  // ThreadSanitizer's own signal handling does not let the crash report run
    write("crash.toml", "law = 31\nsi = [\"                  2.             2.5e-06\"]\n"
                        "[loading]\npath = \"uniaxial-stress\"\nsteps = 5\n");
    tests.push_back("crash.toml");
#endif
    std::string files;
    for (const std::string& t : tests) files += " " + t;
    Outcome r = zelhost(fixture + "test" + files);
    const std::vector<std::string> out = split_lines(r.out);
    const fs::path good = dir_ / "zelhost-test" / "good" / "good.html";
    std::vector<std::string> page = lines_of(good);
    EXPECT_TRUE(has(page, "<p id=\"outcome\" class=\"pass\">PASS</p>"));
    ASSERT_FALSE(out.empty());
    const std::string detail = out[0].substr(std::string("PASS good: p against 0: ").size());
    EXPECT_TRUE(has(page, "<tr><td>p against 0</td><td class=\"pass\">PASS</td><td>" + detail + "</td></tr>")) << out[0];
    EXPECT_TRUE(has(page, "<text x=\"596\" y=\"54\">q (run)</text>"));
    EXPECT_TRUE(has(page, "     VON MISES, LINEAR ISOTROPIC HARDENING (TEST FIXTURE)"));
    EXPECT_EQ(std::count_if(page.begin(), page.end(), [](const std::string& l) { return l.rfind("<svg", 0) == 0; }), 1);
    EXPECT_FALSE(has(page, "<p>Replay the failing step:</p>"));
#ifndef __SANITIZE_THREAD__
    std::vector<std::string> crashed = lines_of(dir_ / "zelhost-test" / "crash" / "crash.html");
    const std::string fault = zeltest::on_windows() ? "access violation" : "segmentation fault";
    EXPECT_TRUE(has(crashed, "<p id=\"outcome\" class=\"fail\">FAIL: " + fault + " in ENG_SIGEPS (slot SIGEPS31) "
                             "at step 3, time 3e-06, iteration 0 (exit 6)</p>"));
    EXPECT_TRUE(has(crashed, "<p>Replay the failing step:</p>"));
    const std::string replay = (dir_ / "zelhost-test" / "crash" / "replay.toml").string();
    if (!zeltest::on_windows())  // where quoting and the program's own path are the shell's
        EXPECT_TRUE(has(crashed, "<pre>'" + std::string(ZELHOST_PROGRAM) + "' --library '" + ZELHOST_MAT_FIXTURE +
                                     "' mat --replay '" + replay + "'</pre>"));
    EXPECT_TRUE(has(crashed, "zelhost: " + fault + " in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0"));
    // The steps before the crash are plotted.
    EXPECT_EQ(std::count_if(crashed.begin(), crashed.end(), [](const std::string& l) { return l.rfind("<polyline", 0) == 0; }), 1);
#endif

    Outcome nan = zelhost(fixture + "mat --law 31 --si '                  1.             2.5e-06' --path uniaxial-stress "
                                    "--steps 5 --run-dir run --report nan.html");
    EXPECT_EQ(nan.exit_code, 4) << nan.out;
    EXPECT_EQ(split_lines(nan.out).back(), "report " + (dir_ / "nan.html").string());
    std::vector<std::string> nan_page = lines_of(dir_ / "nan.html");
    EXPECT_TRUE(has(nan_page, "<p id=\"outcome\" class=\"fail\">FAIL: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at "
                              "step 3, time 3e-06, iteration 0: argument 40 (SIGNYY) is nan (exit 4)</p>"));
    const std::string nan_replay = (dir_ / "run" / "replay.toml").string();
    EXPECT_TRUE(has(nan_page, "<p>Replay the failing step:</p>"));
    if (!zeltest::on_windows())
        EXPECT_TRUE(has(nan_page, "<pre>'" + std::string(ZELHOST_PROGRAM) + "' --library '" + ZELHOST_MAT_FIXTURE +
                                  "' mat --replay '" + nan_replay + "'</pre>"));
}

// An external variable (a temperature, any value the host gives the law) in a routine
// argument the driver does not fill: its history reaches the block the law is handed each
// step, the CSV shows it, and a replay file starts from it and imposes its step.
TEST_F(PlotTest, AnExternalVariableFollowsItsHistoryIntoTheRoutinesArgument) {
    const std::string law = "law = 31\nsi = [\"                  1.             2.5e-06\"]\n";  // NaN from step 3 on
    write("hot.toml", law + "[loading]\ntimes = [0.0, 4e-6]\nsteps = 4\nxx = { strain = [0.0, 0.0004] }\n"
                            "arg54 = [300.0, 700.0]\n");
    Outcome r = zelhost(fixture + "test hot.toml");
    EXPECT_EQ(r.exit_code, 4) << r.out << r.err;
    const fs::path run = dir_ / "zelhost-test" / "hot";
    std::vector<std::string> csv = lines_of(run / "hot.csv");
    ASSERT_EQ(csv.size(), 4u);  // the header, row 0, the two steps before the failing one
    auto tail = [](const std::string& line) { return line.substr(line.rfind(',') + 1); };
    EXPECT_EQ(csv[0].substr(csv[0].rfind(',') + 1), "arg54");
    EXPECT_EQ(tail(csv[1]), "300");
    EXPECT_EQ(tail(csv[2]), "400");
    EXPECT_EQ(tail(csv[3]), "500");
    std::vector<std::string> replay = lines_of(run / "replay.toml");
    EXPECT_TRUE(has(replay, "\"54\" = [500.0]"));  // the block as step 2 left it
    EXPECT_TRUE(has(replay, "arg54 = [500.0, 600.0]"));
    Outcome again = zelhost(fixture + "mat --replay '" + (run / "replay.toml").string() + "' --run-dir again");
    EXPECT_EQ(again.exit_code, 4);
    EXPECT_EQ(split_lines(again.err)[0], "zelhost: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, "
                                         "time 3e-06, iteration 0: argument 40 (SIGNYY) is nan");

    struct Mistake {
        std::string history, message;
    };
    const std::vector<Mistake> mistakes = {
        {"arg21 = [0.0, 1.0]\n", "bad.toml:7: loading.arg21: argument 21 (DEPSXX) is the driver's to fill"},
        {"arg53 = [0.0, 1.0]\n", "bad.toml:7: loading.arg53: argument 53 holds the law's state"},
        {"arg55 = [0.0, 1.0]\n", "bad.toml:7: loading.arg55: the solid law routine has arguments 1 to 54, not 55"},
        {"arg54 = [0.0]\n", "bad.toml:7: loading.arg54: wants one value per time"},
        {"temperature = [0.0, 1.0]\n", "bad.toml:7: loading.temperature: unknown key"},
    };
    for (const Mistake& m : mistakes) {
        write("bad.toml", law + "state = [\"53\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\n" + m.history);
        Outcome bad = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(bad.exit_code, 64) << m.history;
        EXPECT_EQ(split_lines(bad.out)[0], "FAIL bad: run: " + m.message + " (exit 64; see " +
                                               (dir_ / "zelhost-test" / "bad" / "run.log").string() + ")")
            << m.history;
    }
}

}  // namespace
