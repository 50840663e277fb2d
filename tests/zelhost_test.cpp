// The zelhost program as a user runs it: subcommands, outputs and error handling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

namespace fs = std::filesystem;

using zeltest::Outcome;
using ZelhostTest = zeltest::ProgramTest;

TEST_F(ZelhostTest, ACallThatEndsTheProcessLeavesNoCaptureFileInTheTemporaryFolder) {
    // A bad SI field ends the process inside a captured call. The temporary folder is
    // TMPDIR on POSIX, TMP or TEMP on Windows.
    const std::string tmp = (dir_ / "tmp").string();
    fs::create_directories(tmp);
    Outcome r = zelhost("mat --law 29 --si '             21O000.                 0.3' --steps 1 --increment 1e-5",
                        {{"TMPDIR", tmp}, {"TMP", tmp}, {"TEMP", tmp}});
    EXPECT_EQ(r.exit_code, 10) << r.err;  // the routine ended the process
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(ZelhostTest, InfoListsAllEntryPointsOfACompleteBuild) {
    Outcome r = zelhost("info");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = zelhost::split_lines(r.out);
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[0], "library        " ZELUSER_LIBRARY);
    EXPECT_EQ(lines[1], "identity code  " + std::to_string(ZELUSER_IDENTITY_CODE));
    EXPECT_EQ(lines[2], "user routines  none: every slot holds its default or a sample");
    EXPECT_EQ(lines[3], "  userlib_id               found");
    EXPECT_EQ(lines[35], "  ENG_USER_SENS            found");
    EXPECT_EQ(lines[36], "33 of 33 entry points found");
}

// The table its build writes beside a library names the slots its user routines fill, in
// the order of the slot list; a library without one is said to be unknown.
TEST_F(ZelhostTest, InfoNamesTheSlotsThatHoldUserRoutines) {
    Outcome probe = zelhost("--library '" ZELUSER_PROBE_LIBRARY "' info");
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    std::vector<std::string> lines = zelhost::split_lines(probe.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "user routines  SIGEPS29 LECMUSER07 LUSER07 LUSER23 LUSER24 LUSER44 LUSER45 LUSER77 LUSER07C "
              "LUSER23C LUSER24C LUSER77C SINI31 SUSER31 RINIUSR9 RUSER30 RUSER31 LECGUSER9 LECSEN_USR1 LECSEN_USR2 "
              "LECSEN_USR3 USER_SENS1 USERWIS USERWI USERINT5 USERINT7 USERINT8 USERINT9");
    // RINIUSR9 initialises spring type 42, which no engine routine runs.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3],
              "warning        spring type 42: RINIUSR9 initialises it, yet ENG_RUSER calls no routine for it; its "
              "springs would have no force");
    EXPECT_EQ(lines[4], "  userlib_id               found");

    Outcome partial = zelhost("--library '" ZELHOST_PARTIAL_LIBRARY "' info");
    lines = zelhost::split_lines(partial.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "user routines  not known: no zeluser-slots.txt beside the library");
}

TEST_F(ZelhostTest, InfoNamesTheEntryPointsALibraryLacks) {
    Outcome r = zelhost("--library '" ZELHOST_PARTIAL_LIBRARY "' info");
    EXPECT_EQ(r.exit_code, 1);
    std::vector<std::string> lines = zelhost::split_lines(r.out);
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[5], "  ST_LECM                  MISSING");
    EXPECT_EQ(lines[36], "2 of 33 entry points found");
}

TEST_F(ZelhostTest, DemoRunsEverySampleAndKeepsItsRunFolder) {
    Outcome r = zelhost("demo --run-dir run");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* file : {"SIlaw_0029.scr", "SOlaw_0029.scr", "SOfailure_0004.scr", "SOsolid_0029.scr", "SOproperty_0029.scr", "trace.log", "relayed.log",
                             "law29.csv", "failure4.csv", "solid29.csv"})
        EXPECT_TRUE(fs::exists(dir_ / "run" / file)) << file;
    std::vector<std::string> lines = zelhost::split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "zelhost demo");
    // The empty slot's report, as the summary quotes it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      |  OPTION : /MAT/USER2 - SOLID"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "   host_stop was called with code 2: a real engine would end the run here."),
              lines.end());
}

std::vector<std::vector<double>> read_csv(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::vector<double> row;
        for (double v; fields >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ZelhostTest, MatDrivesLaw29AlongUniaxialStrainAsItsArithmeticPredicts) {
    Outcome r = zelhost("mat --law 29 --si '             210000.                 0.3' --path uniaxial --steps 20 "
                    "--increment 1e-4 --density 7800 --csv mat.csv --svg mat.svg");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The reader stores E and nu at positions 4 and 5, which the sample stress update reads
    // as its lAME and A11: the driver hands the parameters over as a host does.
    const double E = 210000, nu = 0.3;
    const double lame = E, a11 = nu, g = (0.5 * E) / (1 + nu);
    const double d = 1e-4;
    double sxx = 0, syy = 0, szz = 0;
    std::vector<std::vector<double>> rows = read_csv(dir_ / "mat.csv");
    // Row 0 is the state the first call is handed: the reader's, all zero here.
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0], std::vector<double>(15, 0.0));
    for (int step = 1; step <= 20; ++step) {
        sxx = ((a11 * d + sxx) + lame * 0) + lame * 0;
        syy = ((syy + lame * d) + a11 * 0) + lame * 0;
        szz = ((szz + lame * d) + lame * 0) + a11 * 0;
        const std::vector<double>& row = rows[static_cast<std::size_t>(step)];
        ASSERT_EQ(row.size(), 15u);  // ... sound_speed, time
        EXPECT_EQ(row[0], step);
        EXPECT_EQ(row[7], sxx) << "step " << step;
        EXPECT_EQ(row[8], syy) << "step " << step;
        EXPECT_EQ(row[9], szz) << "step " << step;
        EXPECT_EQ(row[10], 0.0 * (g + g));
        EXPECT_EQ(row[13], std::sqrt(a11 / 7800));
        EXPECT_EQ(row[14], step * 1e-6);
    }
    std::string svg = zelhost::read_file((dir_ / "mat.svg").string());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
}

// What a user types: a bare file name is the library in the working folder, not one the
// loader finds on its own path, and the global options may follow the subcommand.
TEST_F(ZelhostTest, TheCommandLineTakesABareLibraryNameAndGlobalOptionsAfterTheSubcommand) {
    fs::copy_file(ZELUSER_LIBRARY, dir_ / "libzeluser_win64.dll");
    fs::copy_file(ZELHOST_MAT_FIXTURE, dir_ / "fixture.dll");
    const std::string here = (dir_ / "libzeluser_win64.dll").string();
    const std::string si = " --si '             210000.                 0.3' --steps 2 --csv mat.csv";
    struct Case {
        std::string arguments;
        int exit_code;
        std::string line;  // of standard output, or of standard error when it fails
    };
    const Case cases[] = {
        {"--library libzeluser_win64.dll info", 0, "library        " + here},
        {"info --library libzeluser_win64.dll", 0, "library        " + here},
        {"info --library libzeluser_win64.dll --expect-id " + std::to_string(ZELUSER_IDENTITY_CODE), 0,
         "library        " + here},
        {"info --library libzeluser_win64.dll --expect-id 1", 1,
         "zelhost: " + here + " has identity code " + std::to_string(ZELUSER_IDENTITY_CODE) + ", expected 1"},
        {"mat --library libzeluser_win64.dll" + si, 0, "SO listing of the reader:"},
        {"mat" + si + " --library libzeluser_win64.dll", 0, "SO listing of the reader:"},
        {"mat test --library '" ZELHOST_MAT_FIXTURE "' '" ZELHOST_MAT_TESTS "/vm_shear.toml'", 0,
         "1 test files, 0 failed; 2 checks, 0 failed"},
        {"mat test '" ZELHOST_MAT_TESTS "/vm_shear.toml' --library '" ZELHOST_MAT_FIXTURE "'", 0,
         "1 test files, 0 failed; 2 checks, 0 failed"},
        {"test --library fixture.dll '" ZELHOST_MAT_TESTS "/failure/damage_uniaxial.toml'", 0,
         "1 test files, 0 failed; 4 checks, 0 failed"},
        {"test '" ZELHOST_MAT_TESTS "/readers/sensor.toml' --library fixture.dll", 0,
         "1 test files, 0 failed; 4 checks, 0 failed"},
    };
    for (const Case& c : cases) {
        Outcome r = zelhost(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.arguments << "\n" << r.err;
        std::vector<std::string> lines = zelhost::split_lines(c.exit_code == 0 ? r.out : r.err);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.arguments << "\n" << r.out << r.err;
    }
}

struct ErrorCase {
    const char* arguments;
    int exit_code;
    const char* first_error_line;
};

TEST_F(ZelhostTest, ErrorsGiveOneClearMessageAndANonZeroExit) {
    const ErrorCase cases[] = {
        {"--library /nonexistent/libzeluser_win64.dll info", 1, nullptr},
        {"--expect-id 1 info", 1, nullptr},
        {"mat --si x --path missing.csv", 64, "zelhost: cannot read the strain path file missing.csv"},
        {"mat", 64, "zelhost: mat needs the law's input lines: --si TEXT or --si-file FILE"},
        {"mat --si x --plot qq:xx", 64, "zelhost: --plot wants pairs of columns such as xx:xx, yy:xx, state_53:xx or q:time, not qq:xx"},
        {"mat --law 30 --si x", 2, "zelhost: ST_LECM for law 30 called host_stop with code 2; the run ends here"},
        {"--library '" ZELHOST_PARTIAL_LIBRARY "' demo", 1, nullptr},
        // The host's own exit for a missing export, not a routine that ended the process.
        {"--library '" ZELHOST_PARTIAL_LIBRARY "' mat --si x --steps 1", 1,
         "zelhost: " ZELHOST_PARTIAL_LIBRARY " does not export ST_LECM"},
    };
    for (const ErrorCase& c : cases) {
        Outcome r = zelhost(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.arguments;
        std::vector<std::string> lines = zelhost::split_lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << c.arguments << "\n" << r.err;
        EXPECT_EQ(lines[0].rfind("zelhost: ", 0), 0u) << lines[0];
        if (c.first_error_line) {
            EXPECT_EQ(lines[0], c.first_error_line);
        }
    }
    Outcome bad_option = zelhost("mat --steps -3");
    EXPECT_NE(bad_option.exit_code, 0);
    EXPECT_NE(bad_option.err, "");
}

// No subcommand, or an option zelhost does not know: the help or the error, and the usage
// exit code, never a run.
TEST_F(ZelhostTest, ACommandLineWithoutSubcommandGetsTheHelpAndTheUsageCode) {
    Outcome none = zelhost("");
    EXPECT_EQ(none.exit_code, 64);
    std::vector<std::string> lines = zelhost::split_lines(none.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "zelhost: runs the user library the way the solver's starter and engine do");
    EXPECT_EQ(lines[1].rfind("Usage: ", 0), 0u) << lines[1];
    EXPECT_EQ(none.err, "");

    Outcome unknown = zelhost("--no-such-option info");
    EXPECT_EQ(unknown.exit_code, 64);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(zelhost::split_lines(unknown.err).at(0), "The following argument was not expected: --no-such-option");
}

TEST_F(ZelhostTest, EverySubcommandHasHelp) {
    for (const char* sub : {"", "info ", "demo ", "mat "}) {
        Outcome r = zelhost(std::string(sub) + "--help");
        EXPECT_EQ(r.exit_code, 0) << sub;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << sub;
    }
}

}  // namespace
