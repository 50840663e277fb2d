// `zelhost mat` as a law's author uses it: the shipped test files, a test that must fail,
// the reports of a law that goes wrong, replay files and bad input. The misbehaving and
// von Mises laws are the fixture library's (tests/mat/fixture/).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

namespace fs = std::filesystem;
using zeltest::Launch;
using zeltest::Outcome;
using zelhost::split_lines;

// The build passes this path and the fixture's in as macros. Test files named through it go into
// single quotes on the command lines below, so that a folder whose name holds blanks stays one
// word.
const std::string shipped = ZELHOST_MAT_TESTS;
// The option stands before the subcommand, and the string ends in a blank so that "mat ..." or
// "test ..." can be joined on directly. A test that leaves it out runs without the fixture's
// routines, as the law 29 tests do: adding or dropping it changes which code a law number reaches.
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";

// Runs start in dir_, the folder of the base class, so a relative name in a command, such as
// "--run-dir run", is read back as dir_ / "run". Tests compare whole messages with such paths in
// them, which is why the expected text is built from dir_ and not written out.
class MatTest : public zeltest::ProgramTest {
protected:
    // The misbehaving law SIGEPS31 of the fixture, misbehaving from step 3 in `mode`.
    Outcome misbehave(int mode, const std::string& more = "",
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        // Mode 1 gives "1.", two characters, so 18 blanks go before it; mode 10 gives "10." and 17
        // blanks. The field has to be 20 columns wide in either case, since the next value is read
        // from column 21 on.
        const std::string field = std::to_string(mode) + ".";  // right-aligned in F20.0
        // The second field, 2.5e-06, lies between the times of step 2 (2e-06) and step 3 (3e-06):
        // two steps run well and the third goes wrong. The run folder is the same for each call,
        // so a test that needs the files of one call has to read or copy them before it makes the
        // next. Options in `more` come last on the command line.
        return zelhost(fixture + "mat --law 31 --si '" + std::string(20 - field.size(), ' ') + field +
                           "             2.5e-06' --path uniaxial-stress --steps 5 --run-dir run " + more,
                       environment);
    }
};

// Two runs: the law 29 files against the library without the fixture, then those that need the
// fixture's laws. The last line is compared whole, so it pins the number of checks as well as
// their success: a check that is added to or lost from a shipped file fails here until the count
// is brought into line.
TEST_F(MatTest, ShippedTestFilesPassAgainstTheirIndependentReferences) {
    Outcome law29 = zelhost("mat test '" + shipped + "/law29_uniaxial.toml' '" + shipped + "/law29_shear.toml' '" +
                            shipped + "/law29_uniaxial_stress.toml'");
    EXPECT_EQ(law29.exit_code, 0) << law29.out << law29.err;
    std::vector<std::string> lines = split_lines(law29.out);
    // back() on an empty vector is undefined, so a run that printed nothing has to stop the test
    // here; EXPECT would go on to the next line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "3 test files, 0 failed; 8 checks, 0 failed");

    // The tally covers all files of one command, here 6 files with 15 checks between them. Files
    // that run another library need a command of their own, because --library holds for the whole
    // command.
    Outcome plastic = zelhost(fixture + "mat test '" + shipped + "/vm_uniaxial_stress.toml' '" + shipped +
                              "/vm_cyclic.toml' '" + shipped + "/vm_shear.toml' '" + shipped + "/vm_user_law.toml' '" +
                              shipped + "/shell_plane_stress.toml' '" + shipped + "/user_shell_plane_stress.toml'");
    EXPECT_EQ(plastic.exit_code, 0) << plastic.out << plastic.err;
    lines = split_lines(plastic.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "6 test files, 0 failed; 15 checks, 0 failed");
}

// Failure models coupled to the fixture's laws and alone, against the references of
// tests/mat/reference.py: the sample model 4 along uniaxial stress and shear and on a
// shell of three layers, the fixture models 5 (C++) and 6 (Fortran).
TEST_F(MatTest, ShippedFailureTestFilesPassAgainstTheirIndependentReferences) {
    const std::string failure = shipped + "/failure/";
    // These go through "test", where the law files above go through "mat test". The two keep
    // separate output folders, zelhost-test and zelhost-mat, and name themselves differently in
    // the JUnit report.
    Outcome r = zelhost(fixture + "test '" + failure + "fm4_uniaxial.toml' '" + failure + "fm4_shear.toml' '" + failure +
                        "fm4_shell_one_layer.toml' '" + failure + "fm4_shell_all_layers.toml' '" + failure +
                        "damage_uniaxial.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "5 test files, 0 failed; 18 checks, 0 failed");
#ifdef ZELHOST_MAT_FORTRAN_FIXTURE
    // The Fortran fixture is a library of its own and takes the place of the C++ one on this
    // command line. Where the build does not define the macro there is nothing to load, and the
    // test rests on the five files above.
    Outcome fortran =
        zelhost(std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE + "' test '" + failure + "decay_alone.toml'");
    EXPECT_EQ(fortran.exit_code, 0) << fortran.out << fortran.err;
    lines = split_lines(fortran.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 test files, 0 failed; 4 checks, 0 failed");
#endif
}

// Covers the path of a check that fails: exit code 3, one FAIL line with the first and the worst
// row, one PASS line, the tally, and the same words again in the JUnit file.
TEST_F(MatTest, AFailureTestThatMustFailGivesExitThreeAndItsJUnitFailure) {
    // The name in the report, "early", is the stem of the copied file, not of the shipped one.
    // Copying it into the test's folder also lets the command and the file attribute hold the bare
    // name, so that the expected text is the same on each machine.
    fs::copy(shipped + "/fail/fm4_early_onset.toml", dir_ / "early.toml");
    Outcome r = zelhost("test early.toml --junit junit.xml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    // The row named follows from the loading: 20 rows of 0.05 in time, so step 9 is time 0.45.
    // Here the first failing row is also the worst one, hence the same numbers twice. The second
    // check passes and still reports its nearest row.
    EXPECT_EQ(r.out,
              "FAIL early: deletion starts at step 9: 20 rows; first failing at step 9, time 0.45: 0, expected 1, error "
              "1; worst at step 9, time 0.45: 0, expected 1, error 1 (abs 0, rel 1e-12)\n"
              "PASS early: the stresses are left alone: 20 rows; nearest the tolerance at time 0.05: 0, expected 0, error "
              "0 (abs 0, rel 1e-12)\n"
              "1 test files, 1 failed; 2 checks, 1 failed\n");
    // The report counts the run itself as a test case beside the checks: 1 run and 2 checks make
    // tests="3", against "2 checks" on standard output. The comparison is of the whole file, so
    // attribute order and indentation count too.
    EXPECT_EQ(zelhost::read_file((dir_ / "junit.xml").string()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"zelhost test\" tests=\"3\" failures=\"1\">\n"
              "  <testsuite name=\"early\" file=\"early.toml\" tests=\"3\" failures=\"1\">\n"
              "    <testcase classname=\"early\" name=\"run\"/>\n"
              "    <testcase classname=\"early\" name=\"deletion starts at step 9\">\n"
              "      <failure message=\"20 rows; first failing at step 9, time 0.45: 0, expected 1, error 1; worst at "
              "step 9, time 0.45: 0, expected 1, error 1 (abs 0, rel 1e-12)\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"early\" name=\"the stresses are left alone\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
    // zelhost test keeps its run folders apart from mat test's.
    EXPECT_TRUE(fs::exists(dir_ / "zelhost-test" / "early" / "early.csv"));
}

// A failing run with a failure model coupled leaves a replay that holds the model, its
// blocks and the law's: run alone, the step fails alike.
TEST_F(MatTest, TheReplayOfACoupledRunHoldsTheFailureModelAndFailsAlike) {
    // The law runs in mode 1, which gives a NaN at step 3. The model's first field is 1e-12, far
    // below the first step's strain, so the model is already at work before the law fails, and its
    // state at the start of step 3 differs from a fresh one. That difference is what the replay
    // has to carry.
    write("nan.toml",
          "law = 31\nsi = [\"                  1.             2.5e-06\"]\n"
          "[failure]\nmodel = 4\nsi = [\"               1e-12         1         1\"]\nplastic_strain = \"eps_xx\"\n"
          "[loading]\npath = \"uniaxial\"\nsteps = 5\n");
    Outcome r = zelhost(fixture + "test nan.toml");
    EXPECT_EQ(r.exit_code, 4) << r.out;
    const fs::path replay = dir_ / "zelhost-test" / "nan" / "replay.toml";
    std::vector<std::string> text = split_lines(zelhost::read_file(replay.string()));
    // Compares whole lines, so a value printed with other digits, or an added blank, is not found.
    auto has = [&](const std::string& line) { return std::find(text.begin(), text.end(), line) != text.end(); };
    // The plastic strain was given as a single string and comes back as a list of one. The factor
    // looked for next shows single precision: 0.8 held in 32 bits is 0.800000011920929, and its
    // square is 0.64000001907348647, not 0.64. The digits therefore test that the replay writes
    // the value in full.
    EXPECT_TRUE(has("[failure]") && has("plastic_strain = [\"eps_xx\"]") && has("[replay.failure]"));
    // The activity factor after two calls from the onset at step 1: 0.8 squared.
    EXPECT_TRUE(has("\"38\" = [0.64000001907348647]")) << zelhost::read_file(replay.string());
    // The model's integers as integers: the material table's length.
    EXPECT_TRUE(has("\"13\" = [120]")) << zelhost::read_file(replay.string());
    // The replay of a file run under "test" is taken by "mat --replay" as well. It gets a run
    // folder of its own, so that its output does not land among the files of the run it repeats.
    Outcome again = zelhost(fixture + "mat --replay '" + replay.string() + "' --run-dir again");
    EXPECT_EQ(again.exit_code, 4);
    // The replay runs one step, yet the message has to name step 3 and time 3e-06: the file
    // carries the step's number and time along with the state, so the two reports can be compared
    // as they stand.
    EXPECT_EQ(split_lines(again.err).front(),
              "zelhost: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, time 3e-06, iteration 0: "
              "argument 40 (SIGNYY) is nan");
}

// The same path as for a failure model, now for a law under "mat test": one wrong expectation and
// one right one in a single file, to show that the failing check does not hide the result of the
// other.
TEST_F(MatTest, AFailingCheckGivesExitThreeAndItsJUnitFailure) {
    fs::copy(shipped + "/fail/law29_wrong_modulus.toml", dir_ / "wrong.toml");
    Outcome r = zelhost("mat test wrong.toml --junit junit.xml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    // The strain grows by 1e-5 a step, as 21 = 210000 x 1e-4 after ten steps shows. The expected
    // 2.82692307692 is linear elasticity's 210000 x 0.7 / (1.3 x 0.4) x 1e-5, for a ratio of 0.3.
    // An error of 3.55e-15 on 21 passes, because rel 1e-12 allows about 2.1e-11 there.
    EXPECT_EQ(r.out,
              "FAIL wrong: textbook A11: 10 rows; first failing at step 1, time 1e-06: 3e-06, expected 2.82692307692, "
              "error 2.83; worst at step 10, time 1e-05: 3e-05, expected 28.2692307692, error 28.3 (abs 0, rel 1e-06)\n"
              "PASS wrong: sig_yy against 210000 * eps_xx: 10 rows; nearest the tolerance at time 1e-05: 21, expected "
              "21, error 3.55e-15 (abs 0, rel 1e-12)\n"
              "1 test files, 1 failed; 2 checks, 1 failed\n");
    // The root element carries the subcommand, "zelhost mat test", where the failure model's
    // report says "zelhost test". The rest of the layout is the same, so a change to the report
    // has to be made in both expected texts.
    EXPECT_EQ(zelhost::read_file((dir_ / "junit.xml").string()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"zelhost mat test\" tests=\"3\" failures=\"1\">\n"
              "  <testsuite name=\"wrong\" file=\"wrong.toml\" tests=\"3\" failures=\"1\">\n"
              "    <testcase classname=\"wrong\" name=\"run\"/>\n"
              "    <testcase classname=\"wrong\" name=\"textbook A11\">\n"
              "      <failure message=\"10 rows; first failing at step 1, time 1e-06: 3e-06, expected 2.82692307692, "
              "error 2.83; worst at step 10, time 1e-05: 3e-05, expected 28.2692307692, error 28.3 (abs 0, rel "
              "1e-06)\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"wrong\" name=\"sig_yy against 210000 * eps_xx\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// One row of the table below: which way the fixture's law misbehaves, options added to the run,
// and what the driver then has to return and say. The same mode may stand in several rows with
// other options.
struct Misbehaviour {
    int mode;
    const char* options;
    int exit_code;
    // Compared with the first line that starts with "zelhost: ", which need not be the first line
    // of standard error.
    const char* first_error_line;
};

// Ties each kind of damage to its exit code: 4 for a value that is not finite, 6 for a crash or a
// trapped exception, 7 for a write outside the blocks. It also checks what follows the first line:
// the hint, the routine's output, the backtrace and the pointer to the replay file.
TEST_F(MatTest, ALawThatGoesWrongIsReportedWithStepTimeAndArgument) {
    // Each system names a bad access its own way.
    const char* const bad_access = zeltest::on_windows()
        ? "zelhost: access violation in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0"
        : "zelhost: segmentation fault in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0";
    // Mode 5 stands here twice. Without --fpe the infinity is found after the call has returned,
    // and the run ends with code 4 and the argument's name. With --fpe the call is stopped where
    // the value is made, so the code is 6 and no argument can be named.
    const Misbehaviour cases[] = {
        {1, "", 4,
         "zelhost: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, time 3e-06, iteration 0: "
         "argument 40 (SIGNYY) is nan"},
        {5, "", 4,
         "zelhost: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, time 3e-06, iteration 0: "
         "argument 39 (SIGNXX) is inf"},
        {5, "--fpe", 6, "zelhost: floating-point exception in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0"},
        {2, "", 6, bad_access},
        {3, "", 6, "zelhost: abort in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0"},
        {11, "", 7,
         "zelhost: ENG_SIGEPS (slot SIGEPS31) wrote outside the blocks it was handed at step 3, time 3e-06, iteration 0: "
         "argument 52 (VISCMAX), offset -1 (before its first value)"},
    };
    for (const Misbehaviour& c : cases) {
#ifdef __SANITIZE_THREAD__
        // ThreadSanitizer's own signal handling does not let the crash report run.
        if (c.exit_code == 6) continue;
#endif
        // The cases share one run folder and run one after another; the replay path checked at the
        // end is therefore the same text for each of them.
        Outcome r = misbehave(c.mode, c.options);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.mode << c.options << "\n" << r.err;
        std::vector<std::string> lines = split_lines(r.err);
        // The library may say first which slot crashed; the driver's report follows.
        auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("zelhost: ", 0) == 0; });
        // Dereferencing the end iterator would be undefined, so a run without such a line stops
        // the test here and shows the whole of standard error.
        ASSERT_NE(first, lines.end()) << r.err;
        EXPECT_EQ(*first, c.first_error_line);
        // A value made non-finite points to the ways of finding where; a trapped one was found.
        const std::string hint =
            "zelhost: to stop where the value is made, run again with --fpe, or build the routine with zeluser-build "
            "--debug";
        // The hint belongs to code 4 alone. For the codes 6 and 7 it is looked for in all lines,
        // not just after the first, so it cannot slip in further down.
        if (c.exit_code == 4) {
            ASSERT_LT(first + 1, lines.end()) << r.err;
            EXPECT_EQ(first[1], hint);
        } else {
            EXPECT_EQ(std::find(lines.begin(), lines.end(), hint), lines.end()) << c.mode << c.options << "\n" << r.err;
        }
        // The pointer to the replay file has to be the last line, where a user finds it below a
        // long backtrace, and it holds the full path, so the command in brackets can be pasted
        // from another folder.
        EXPECT_EQ(lines.back(), "zelhost: replay file " + (dir_ / "run" / "replay.toml").string() +
                                    " (zelhost mat --replay " + (dir_ / "run" / "replay.toml").string() + ")");
        // After a crash the order is fixed: the first line, a heading, what the routine printed
        // during the call, then the backtrace. These modes print one line in the failing call, so
        // the backtrace heading is expected at index 3; a mode that prints more would move it.
        if (c.exit_code == 6) {
            EXPECT_EQ(first[1], "zelhost: what the routine printed before it:");
            EXPECT_EQ(first[2], " SIGEPS31 misbehaves in mode " + std::to_string(c.mode) + " at time 3e-06");
            EXPECT_EQ(first[3], "zelhost: backtrace:");
#if !defined(_WIN32)
            // One frame that names the law's routine is enough. The first line cannot satisfy the
            // search by itself: it reads "(slot SIGEPS31)", and the text looked for is "in
            // SIGEPS31".
            bool names_law = false;
            for (const std::string& l : lines) names_law = names_law || l.find("in SIGEPS31") != std::string::npos;
            EXPECT_TRUE(names_law) << r.err;
#else
            // The fixture's frame keeps its module offset and gains its source line, read from
            // the DLL's own line tables.
            if (c.mode == 2) {
                // The expected source position is worked out from the fixture's file as it stands:
                // the line that makes the bad write is found by its text, so lines may be added
                // above it without touching this test. Changing the text of that statement does
                // break the search.
                const std::string source = std::string(ZELHOST_MAT_TESTS) + "/fixture/plasticity.cpp";
                std::vector<std::string> code = split_lines(zelhost::read_file(source));
                auto write = std::find_if(code.begin(), code.end(), [](const std::string& l) {
                    return l.find("*reinterpret_cast<volatile int*>(unmapped) = 1;") != std::string::npos;
                });
                ASSERT_NE(write, code.end()) << source;
                // The iterator difference counts from 0 and source lines from 1, hence the + 1.
                const std::string at = "    at " + source + ":" + std::to_string(write - code.begin() + 1);
                // The search starts at the first message, which is not itself of this form, so a
                // hit lies behind it and line[-1] on the next lines is a valid element: the frame
                // to which the source position belongs.
                auto line = std::find(first, lines.end(), at);
                ASSERT_NE(line, lines.end()) << at << "\n" << r.err;
                // The frame line has to keep module and offset even though a source position was
                // found, since the offset is what can still be looked up in another tool. The
                // pattern takes any folder before the DLL's name.
                EXPECT_TRUE(std::regex_match(line[-1], std::regex("#[0-9]+ 0x[0-9a-f]+ in .*\\\\libzeluser_win64\\.dll \\+0x[0-9a-f]+")))
                    << line[-1];
            }
#endif
        }
    }
}

// A state column given with its count ("N:K") declares the law's values: a write just past
// them fails the call, in plain runs and in test files alike. Mode 17 writes a third of two.
TEST_F(MatTest, AWritePastTheDeclaredStateFailsTheCall) {
    // In the command the two SI lines are joined by a backslash and an n, which C++ writes as
    // "\\n"; the test file further down gives them as two strings. The first holds the mode, the
    // second four 20-column fields: modulus, ratio, yield stress and hardening.
    const std::string law = fixture + "mat --law 31 --si '                 17.                  0.\\n"
                            "             210000.                 0.3                250.              10000.' "
                            "--density 7.8e-9 --path uniaxial --steps 20 --increment 1e-4 --run-dir run ";
    // Why step 16: under uniaxial strain the von Mises stress is 210000 / 1.3 = 161538 times the
    // strain. That is 242.3 at step 15 and 258.46 at step 16, the first above 250. The value is
    // that step's plastic strain, (258.46 - 250) / (3 x 80769 + 10000) = 3.35366e-05.
    const std::string past = "zelhost: ENG_SIGEPS (slot SIGEPS31) wrote outside the blocks it was handed at step 16, "
                             "time 1.6e-05, iteration 0: argument 53 value 3 (index 2, past the 2 state values "
                             "declared) set to 3.35366e-05";
    // "53:2" declares two values, so the third is a fault. "53:3" declares the third as well, and
    // the same write is then allowed. "53" gives no count, so there is nothing to hold the write
    // against, and the run passes.
    const struct {
        const char* state;
        int exit_code;
    } cases[] = {{"53:2", 7}, {"53:3", 0}, {"53", 0}};
    for (const auto& c : cases) {
        Outcome r = zelhost(law + "--state " + c.state);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.state << "\n" << r.err;
        // The exit code doubles as the flag for a message: rows that expect 0 have none to
        // compare.
        if (c.exit_code) {
            ASSERT_FALSE(split_lines(r.err).empty());
            EXPECT_EQ(split_lines(r.err).front(), past) << r.err;
        }
    }
    // The same law, path and increment as on the command line, so the fault comes at the same
    // step. The count is given by the state key in place of --state.
    write("past.toml", "law = 31\nsi = [\"                 17.                  0.\", \"             210000.                 "
                       "0.3                250.              10000.\"]\ndensity = 7.8e-9\nstate = [\"53:2\"]\n"
                       "[loading]\npath = \"uniaxial\"\nsteps = 20\nincrement = 1e-4\n");
    // Only part of the message is searched for, because "mat test" puts the file's name in front
    // of it and the exit code and log path behind it.
    Outcome t = zelhost(fixture + "mat --run-dir run test past.toml");
    EXPECT_EQ(t.exit_code, 7) << t.out << t.err;
    EXPECT_NE(t.out.find("argument 53 value 3 (index 2, past the 2 state values declared)"), std::string::npos) << t.out;
}

// A failure model's user variables lie in a block longer than its NUVAR: a write past
// them, which no guard zone sees, fails the call unless the file shows that column.
TEST_F(MatTest, AFailureModelWritingPastItsUserVariablesFailsTheCall) {
    // Three rows separate the two conditions: the faulty write with one declared column fails, the
    // same write with two columns passes, and one column without the faulty write passes too.
    // Dropping a row would leave it open which of the two made the run fail.
    const struct {
        const char* faulty;
        int columns, exit_code;
    } cases[] = {{"                  1.", 1, 7}, {"                  1.", 2, 0}, {"", 1, 0}};
    for (const auto& c : cases) {
        // The plastic strain goes from 0 to 0.01 in 10 steps, 0.001 a step. At step 2 it is 0.002,
        // halfway between the card's 0.001 and 0.003, which is the 0.5 in the message. At step 1
        // it has just reached 0.001 and the same fraction is 0, so the report comes at step 2 and
        // time 0.2.
        write("past.toml", std::string("kind = \"failure\"\nmodel = 5\nsi = [\"               0.001               0.003") +
                               c.faulty + "\"]\nuser_variables = " + std::to_string(c.columns) +
                               "\n[loading]\ntimes = [0.0, 1.0]\nsteps = 10\nepsp = [0.0, 0.01]\n");
        // --run-dir before "test" moves the output: the log lies in run/past, not in
        // zelhost-mat/past, and the message has to name that path.
        Outcome t = zelhost(fixture + "mat --run-dir run test past.toml");
        EXPECT_EQ(t.exit_code, c.exit_code) << c.faulty << c.columns << "\n" << t.out << t.err;
        if (c.exit_code)
            EXPECT_EQ(split_lines(t.out).front(),
                      "FAIL past: run: ENG_FLAW (slot FLAW05) wrote outside the blocks it was handed at step 2, time "
                      "0.2, iteration 0: argument 37 (UVAR) value 2 (index 1, past the 1 state values declared) set to 0.5 "
                      "(exit 7; see " + (dir_ / "run" / "past" / "run.log").string() + ")")
                << t.out;
    }
}

// Standard output is captured once for the whole run: the report shows what the call that
// crashed printed, not the calls before it, and the trace keeps every call to the last.
TEST_F(MatTest, ACrashShowsWhatItsCallPrintedAndTheTraceKeepsEveryCall) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's own signal handling does not let the crash report run";
#endif
    // Mode 10 prints a line in each call, the good ones included. A mode that prints in the
    // failing call alone could not show whether the lines of earlier calls are kept out of the
    // report.
    Outcome r = misbehave(10);
    ASSERT_EQ(r.exit_code, 6) << r.err;
    std::vector<std::string> lines = split_lines(r.err);
    // The heading is searched for and the three lines after it compared as one block. The
    // backtrace heading as the third is part of the test: it proves that nothing else of the
    // output, such as the line for time 1e-06, stands in between.
    auto report = std::find(lines.begin(), lines.end(), "zelhost: what the routine printed before it:");
    ASSERT_NE(report, lines.end()) << r.err;
    EXPECT_EQ(std::vector<std::string>(report + 1, report + 4),
              (std::vector<std::string>{" SIGEPS31 called at time 3e-06", " SIGEPS31 misbehaves in mode 10 at time 3e-06",
                                        "zelhost: backtrace:"}));
    // Four lines for three calls: one for each call, and a second one for the call that crashed.
    // The last line was printed just before the crash, so the trace must not lose what was still
    // buffered.
    EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "run" / "trace.log").string())),
              (std::vector<std::string>{" SIGEPS31 called at time 1e-06", " SIGEPS31 called at time 2e-06",
                                        " SIGEPS31 called at time 3e-06", " SIGEPS31 misbehaves in mode 10 at time 3e-06"}));
}

TEST_F(MatTest, TheReplayFileRunsTheFailingStepAloneFromItsExactState) {
    Outcome first = misbehave(1);
    ASSERT_EQ(first.exit_code, 4);
    // The replay is taken out of its run folder and renamed before it is used, so the test also
    // shows that it needs no other file of the run that wrote it.
    fs::copy(dir_ / "run" / "replay.toml", dir_ / "step3.toml");
    Outcome again = zelhost(fixture + "mat --replay step3.toml --run-dir again");
    EXPECT_EQ(again.exit_code, 4);
    // Equal first lines mean the same argument, step and time, although the second run makes just
    // one step.
    EXPECT_EQ(split_lines(again.err).front(), split_lines(first.err).front());
    // The stress at its start is what two steps of 1e-5 along xx left.
    std::string replay = zelhost::read_file((dir_ / "step3.toml").string());
    // This law's stress is 1000 times the strain along xx, so two steps of 1e-5 leave 1000 x 2e-5
    // = 0.02. The line breaks at both ends make the search match a whole line, not the tail of
    // another key.
    EXPECT_NE(replay.find("\nstress = [0.02, 0.0, 0.0, 0.0, 0.0, 0.0]\n"), std::string::npos) << replay;
}

// NEL and NUPARAM are integers in the first 4 bytes of their blocks; the replay file shows
// them as integers, and reads them back, and the doubles of a file written before, to the
// same state: a replay of either leaves the same replay file.
TEST_F(MatTest, TheReplayFileHoldsIntegerArgumentsAsIntegersAndReadsOldFilesToo) {
    // Only the code is needed here; the run is made for its replay file, and nothing after this
    // has a meaning if it did not fail as expected.
    ASSERT_EQ(misbehave(1).exit_code, 4);
    const std::string replay = zelhost::read_file((dir_ / "run" / "replay.toml").string());
    std::vector<std::string> lines = split_lines(replay);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // The run has one element, and the law's card sets two parameters, so the two arguments read 1
    // and 2.
    EXPECT_TRUE(has("\"1\" = [1]")) << replay;
    EXPECT_TRUE(has("\"2\" = [2]")) << replay;
    std::string old = replay;
    // The older form showed the 8 bytes of the block as a double. The integer 1 in the low 4
    // bytes, with zeros above, is the smallest positive double, 4.94e-324, and the integer 2 is
    // twice that. The 9 is the length of the text replaced, "1" = [1] with its quotes.
    old.replace(old.find("\"1\" = [1]"), 9, "\"1\" = [4.9406564584124654e-324]");
    old.replace(old.find("\"2\" = [2]"), 9, "\"2\" = [9.8813129168249309e-324]");
    write("new.toml", replay);
    write("old.toml", old);
    // The name serves as both the file's stem and the run folder, so that each form of the replay
    // writes its own replay file to compare.
    for (const char* file : {"new", "old"}) {
        Outcome again = zelhost(fixture + "mat --replay " + file + ".toml --run-dir " + file);
        EXPECT_EQ(again.exit_code, 4) << file << "\n" << again.err;
        std::vector<std::string> written = split_lines(zelhost::read_file((dir_ / file / "replay.toml").string()));
        // The loop below indexes both vectors with one counter, so a different length has to end
        // the test first.
        ASSERT_EQ(written.size(), lines.size()) << file;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The title is the one line allowed to differ between a replay and the replay of that
            // replay.
            if (lines[k].rfind("title = ", 0) == 0) continue;
            EXPECT_EQ(written[k], lines[k]) << file;
        }
    }
}

// A reader that switches the process to a locale with a decimal comma changes nothing the
// driver writes: the replay file still reads back, the CSV and the messages are those of a
// law that leaves the locale alone.
TEST_F(MatTest, ALocaleTheLawSwitchesToChangesNoFileTheDriverWrites) {
    std::vector<std::pair<std::string, std::string>> environment;
    // Where localedef is not installed the test goes on with whatever locales the system has, and
    // decides at the end whether it saw one.
    if (!zeltest::on_windows() && fs::exists("/usr/bin/localedef")) {
        // The German locale, made for the test: a system may have none installed.
        Launch make{"/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (dir_ / "locale" / "de_DE.UTF-8").string()},
                    dir_, dir_ / "localedef.out", dir_ / "localedef.err", {}};
        // localedef is given a path inside this folder, so the folder has to be there before the
        // next line starts it.
        fs::create_directories(dir_ / "locale");
        // LOCPATH is set only if the locale was really made. Pointing glibc at an empty folder
        // would hide a German locale that the system does have.
        if (zeltest::run(make) == 0) environment.push_back({"LOCPATH", (dir_ / "locale").string()});
        // glibc's newlocale keeps the list of folders it makes from LOCPATH: not ours to free.
        write("lsan.supp", "leak:__argz_add_sep\n");
        // These options are read only by a build with LeakSanitizer. print_suppressions=0 matters
        // because standard error is compared whole below, and a list of matched suppressions would
        // make it differ.
        environment.push_back(
            {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + (dir_ / "lsan.supp").string()});
    }
    // Mode 1 is the measure: the same failure without a change of locale.
    Outcome plain = misbehave(1, "--csv plain.csv");
    ASSERT_EQ(plain.exit_code, 4) << plain.err;
    // Has to be read now, because the runs in the loop write to the same folder and replace it.
    const std::string plain_replay = zelhost::read_file((dir_ / "run" / "replay.toml").string());
    int switched = 0;  // modes whose reader found a German locale to switch to
    for (int mode : {8, 9}) {
        Outcome r = misbehave(mode, "--csv switched.csv", environment);
        const std::string trace = zelhost::read_file((dir_ / "run" / "trace.log").string());
        if (trace.rfind(" LECM31 locale none\n", 0) == 0) continue;  // MinGW's std::locale knows "C" alone
        // Counts the modes that really switched, so that a test which compared nothing is reported
        // as skipped, not as passed.
        ++switched;
        EXPECT_EQ(r.exit_code, 4) << mode;
        // The whole of standard error can be compared because both runs use the same run folder:
        // the replay path in it is then the same as well.
        EXPECT_EQ(r.err, plain.err) << mode;
        EXPECT_EQ(zelhost::read_file((dir_ / "switched.csv").string()), zelhost::read_file((dir_ / "plain.csv").string()))
            << mode;
        // The expected file is the plain run's with the mode exchanged in two places. The modes 8
        // and 9 have one digit, as 1 has, so the 20-column field keeps its width and the rest of
        // the line need not be touched.
        std::string replay = zelhost::read_file((dir_ / "run" / "replay.toml").string()), expected = plain_replay;
        // The mode is in the SI line and in UPARAM (1).
        expected.replace(expected.find("   1.   "), 8, "   " + std::to_string(mode) + ".   ");
        expected.replace(expected.find("uparam = [1.0, "), 15, "uparam = [" + std::to_string(mode) + ".0, ");
        EXPECT_EQ(replay, expected) << mode;
        // Reading is tested as well as writing: the replay is run with the same environment, so
        // the law switches the locale again while the driver holds numbers read from the file. A
        // decimal point taken wrongly would change the failure or stop the read.
        write("switched.toml", replay);
        Outcome again = zelhost(fixture + "mat --replay switched.toml --run-dir again", environment);
        EXPECT_EQ(again.exit_code, 4) << mode << "\n" << again.err;
    }
    if (switched == 0) GTEST_SKIP() << "no German locale here, nor one localedef could make";
}

// host_stop is the host's own way to end a run, so the code given to it, 9, becomes the exit code
// as it is. The message says which routine and step called it.
TEST_F(MatTest, HostStopInAStepEndsTheRunWithItsCodeAndLeavesTheReplay) {
    Outcome r = misbehave(7);
    EXPECT_EQ(r.exit_code, 9);
    std::string replay = (dir_ / "run" / "replay.toml").string();
    // Here the replay line comes before the reason, the other way round from a crash or a
    // non-finite value. The comparison is of the whole text, so nothing else may be printed, no
    // backtrace among it.
    EXPECT_EQ(r.err, "zelhost: replay file " + replay + " (zelhost mat --replay " + replay +
                         ")\nzelhost: ENG_SIGEPS law 31 at step 3 called host_stop with code 9; the run ends here\n");
    EXPECT_TRUE(fs::exists(replay));
    // What the steps printed reached the trace before the process ended.
    EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "run" / "trace.log").string())),
              std::vector<std::string>{" SIGEPS31 misbehaves in mode 7 at time 3e-06"});
}

// One way for a routine to end the process: the library that holds it, the number put on its SI
// card, and the two lines the report must show. `printed` may be left empty in the table and is
// then filled in from the number.
struct ProcessEnd {
    std::string library;
    int way;
    std::string headline;
    std::string printed;  // the line the last call printed before it ended the process
};

// A routine that ends the process itself (exit(), Fortran STOP, ERROR STOP, a runtime
// error) fails the run as what it did, with its status and the runtime's words, its
// replay file and the CSV of the steps before.
TEST_F(MatTest, ARoutineThatEndsTheProcessFailsTheRunAsWhatItDid) {
    // The status is the routine's own and goes into the message. The run's exit code is 10
    // whatever that status was, so that an exit(0) within a step cannot pass for success.
    const std::string at = "zelhost: ENG_SIGEPS (slot SIGEPS31) ended the process with status ";
    const std::string where = " at step 3, time 3e-06, iteration 0";
    // The C++ fixture's case is a plain exit(0). It has its own wording for the printed line, so
    // it is given here and skipped by the loop that fills the empty ones.
    std::vector<ProcessEnd> cases = {{ZELHOST_MAT_FIXTURE, 20, at + "0" + where, " SIGEPS31 misbehaves in mode 20 at time 3e-06"}};
#ifdef ZELHOST_MAT_FORTRAN_FIXTURE
    const std::string fortran = ZELHOST_MAT_FORTRAN_FIXTURE;
    // The runtime error names the source file by its full path, so the expected text is built from
    // the folder of the shipped tests. It also names a place in that file: adding lines above that
    // statement changes the message.
    const std::string source = shipped + "/fixture/law_ends_fortran.f90";
    for (const ProcessEnd& c : std::vector<ProcessEnd>{
             {fortran, 1, at + "0" + where, ""},
             {fortran, 2, at + "7" + where + ": STOP 7", ""},
             {fortran, 3, at + "1" + where + ": ERROR STOP", ""},
             {fortran, 4, at + "3" + where + ": ERROR STOP 3", ""},
             {fortran, 5, at + "2" + where + ": Fortran runtime error: Bad integer for item 1 in list input (At line 44 of file " + source + ")", ""},
             {fortran, 6, at + "0" + where, ""}})
        cases.push_back(c);
    // Only entries with an empty text are filled, which leaves the C++ case alone. The loop runs
    // over references, since a copy would lose the change.
    for (ProcessEnd& c : cases)
        if (c.printed.empty()) c.printed = " SIGEPS31 ENDS THE PROCESS, WAY " + std::to_string(c.way);
#endif
    for (const ProcessEnd& c : cases) {
        // Cases share the folder, so what the previous one left is removed first: its trace or
        // replay file could otherwise satisfy the checks below.
        fs::remove_all(dir_ / "run");
        // Way 20 belongs to the C++ law, whose card needs the starting time in a second field; the
        // Fortran law's card holds the way alone.
        std::string si = c.way == 20 ? "                 20.             2.5e-06" : "                   " + std::to_string(c.way) + ".";
        Outcome r = zelhost("--library '" + c.library + "' mat --law 31 --si '" + si +
                            "' --path uniaxial-stress --steps 5 --run-dir run --csv mat.csv");
        EXPECT_EQ(r.exit_code, 10) << c.way << "\n" << r.err;
        std::vector<std::string> lines = split_lines(r.err);
        auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("zelhost: ", 0) == 0; });
        ASSERT_NE(first, lines.end()) << r.err;
        // The runtime's words, where it has any, are put behind the place of the call, as in ":
        // STOP 7". A STOP without a code and a plain exit leave nothing to add.
        EXPECT_EQ(*first, c.headline);
        // What the last call printed is shown, and kept in the trace.
        ASSERT_LT(first + 2, lines.end()) << c.way << "\n" << r.err;
        // The heading and the line after it are the same as in a crash report, though no signal
        // was raised: the driver has to collect the output while the process is already ending.
        EXPECT_EQ(first[1], "zelhost: what the routine printed before it:") << c.way;
        EXPECT_EQ(first[2], c.printed) << c.way;
        std::vector<std::string> trace = split_lines(zelhost::read_file((dir_ / "run" / "trace.log").string()));
        ASSERT_FALSE(trace.empty()) << c.way;
        // The trace is written during the run and the report at its end; the last line has to
        // reach both.
        EXPECT_EQ(trace.back(), c.printed) << c.way;
        const std::string replay = (dir_ / "run" / "replay.toml").string();
        EXPECT_EQ(lines.back(), "zelhost: replay file " + replay + " (zelhost mat --replay " + replay + ")");
        EXPECT_TRUE(fs::exists(replay)) << c.way;
        // The header, the initial state and the two steps before.
        EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "mat.csv").string())).size(), 4u) << c.way;
    }
}

// Under mat test a run that ends before its results is a failed file with its reason,
// whatever its status: exit(0) in a step, and host_stop with code 0.
TEST_F(MatTest, MatTestFailsAFileWhoseLawEndedTheProcessWithStatusZero) {
    // Both files end with status 0 at step 3, one through exit and one through host_stop. Judged
    // by the status alone they would count as passed.
    for (const char* mode : {"20", "21"})
        write(std::string("mode") + mode + ".toml",
              std::string("law = 31\nsi = [\"                 ") + mode +
                  ".             2.5e-06\"]\n[loading]\npath = \"uniaxial-stress\"\nsteps = 5\n"
                  "increment = 1e-5\ntimestep = 1e-6\n");
    // Two failing files in one command also show that the second still runs after the first has
    // ended its process.
    Outcome r = zelhost(fixture + "mat test mode20.toml mode21.toml --junit junit.xml");
    EXPECT_EQ(r.exit_code, 10) << r.err;
    auto log = [&](const char* file) { return (dir_ / "zelhost-mat" / file / "run.log").string(); };
    // The file is counted as failed although no check was judged: "2 failed" stands beside "0
    // checks, 0 failed".
    EXPECT_EQ(r.out,
              "FAIL mode20: run: ENG_SIGEPS (slot SIGEPS31) ended the process with status 0 at step 3, time 3e-06, "
              "iteration 0 (exit 10; see " + log("mode20") + ")\n"
              "FAIL mode21: run: ENG_SIGEPS law 31 at step 3 called host_stop with code 0; the run ends here (exit 10; see " +
                  log("mode21") + ")\n"
              "2 test files, 2 failed; 0 checks, 0 failed\n");
    std::string junit = zelhost::read_file((dir_ / "junit.xml").string());
    // With no checks the run is the only test case of each file, so two files give tests="2" and
    // failures="2".
    EXPECT_NE(junit.find("<testsuites name=\"zelhost mat test\" tests=\"2\" failures=\"2\">"), std::string::npos) << junit;
    EXPECT_TRUE(fs::exists(dir_ / "zelhost-mat" / "mode20" / "replay.toml"));
    // Header, initial state and steps 1 and 2: the rows from before the end are kept under "mat
    // test" too.
    EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "zelhost-mat" / "mode20" / "mode20.csv").string())).size(), 4u);
}

// A number the library routes to a default or to another number's slot is refused with
// the numbers the driver takes: nothing runs in place of what was asked.
TEST_F(MatTest, ANumberWithoutASlotOfItsOwnIsRefusedWithTheNumbersTaken) {
    const std::string si = " --si '             210000.                 0.3' --steps 1";
    // Three laws whose numbers the library would route elsewhere, and one user law beyond the last
    // slot. The shell case names SIGEPS31C, the solid ones SIGEPS31: the family takes part in
    // finding the slot.
    const std::pair<std::string, std::string> cases[] = {
        {"mat --law 5" + si,
         "zelhost: law 5 has no slot of its own: the library runs SIGEPS31 for it, the slot of law 31; the driver "
         "takes law 29, 30 or 31"},
        {"mat --law 1000" + si,
         "zelhost: law 1000 has no slot of its own: the library runs SIGEPS31 for it, the slot of law 31; the driver "
         "takes law 29, 30 or 31"},
        {"mat --family shell --law 99" + si,
         "zelhost: law 99 has no slot of its own: the library runs SIGEPS31C for it, the slot of law 31; the driver "
         "takes law 29, 30 or 31"},
        {"mat --family user-solid --law 100" + si,
         "zelhost: user law 100 has no slot in the library; the driver takes user law 1 to 99"},
    };
    for (const auto& [command, message] : cases) {
        Outcome r = zelhost(command + " --run-dir run");
        EXPECT_EQ(r.exit_code, 64) << command;
        // Standard error is compared whole, so the refusal is the single message: no reader output
        // and no pointer to a replay file follows.
        EXPECT_EQ(r.err, message + "\n") << command;
    }
    // Law 29 in this file is valid and the failure model's number is not. The refusal must
    // therefore come from the model's own check, not from the law's.
    write("coupled.toml",
          "law = 29\nsi = [\"             210000.                 0.3\"]\n[loading]\npath = \"uniaxial\"\nsteps = 2\n"
          "increment = 1e-5\n[failure]\nmodel = 7\nsi = [\"\"]\nplastic_strain = \"eps_xx\"\n");
    write("reader.toml", "kind = \"reader\"\nentry = \"ST_LECM\"\nnumber = 32\nsi = [\"\"]\n");
    Outcome coupled = zelhost("mat test coupled.toml");
    EXPECT_EQ(coupled.exit_code, 64);
    EXPECT_EQ(split_lines(coupled.out).front(),
              "FAIL coupled: run: failure model 7 has no slot in the library; the driver takes failure model 4, 5 or 6 "
              "(exit 64; see " + (dir_ / "zelhost-mat" / "coupled" / "run.log").string() + ")");
    // The same rule for a reader test file. Here the message also names file, line and key,
    // because the number is a key of the file itself, and the log lies under zelhost-test.
    Outcome reader = zelhost("test reader.toml");
    EXPECT_EQ(reader.exit_code, 64);
    EXPECT_EQ(split_lines(reader.out).front(),
              "FAIL reader: run: reader.toml:3: number: law 32 has no slot of its own: the "
              "library runs LECM31 for it, the slot of law 31; the driver takes law 29, 30 or 31 (exit 64; see " +
                  (dir_ / "zelhost-test" / "reader" / "run.log").string() + ")");
}

// Asked for by the name of the slot the library routes it to, such a number runs there, on
// the command line and in a test file; a slot name it does not run in is refused.
TEST_F(MatTest, ANumberAskedForByItsSlotNameRunsInThatSlotAndNoOther) {
    // Mode 0 is the law behaving well, so the runs that are accepted can finish.
    const std::string si = " --si '                  0.             2.5e-06' --steps 2 --run-dir run";
    Outcome taken = zelhost(fixture + "mat --law 5 --slot SIGEPS31" + si);
    EXPECT_EQ(taken.exit_code, 0) << taken.err;
    // The final stress shows which routine ran: 1000 x 2 steps x 1e-5 = 0.02 is the fixture's law
    // in SIGEPS31. The line still calls it law 5, the number that was asked for.
    EXPECT_EQ(split_lines(taken.out).front(),
              "law 5, 2 steps along uniaxial: final stress xx 0.02 yy 0 zz 0 xy 0 yz 0 zx 0, sound speed 1");
    // The first two name an existing slot that this number does not run in; for the shell the
    // missing C is enough to be refused. For user law 100 the lack of any slot is reported and the
    // slot name is not looked at.
    const std::pair<std::string, std::string> refused[] = {
        {"mat --law 5 --slot SIGEPS30" + si, "zelhost: law 5 runs in slot SIGEPS31, not SIGEPS30"},
        {"mat --family shell --law 99 --slot SIGEPS31" + si, "zelhost: law 99 runs in slot SIGEPS31C, not SIGEPS31"},
        {"mat --family user-solid --law 100 --slot LUSER99" + si,
         "zelhost: user law 100 has no slot in the library; the driver takes user law 1 to 99"},
    };
    for (const auto& [command, message] : refused) {
        Outcome r = zelhost(fixture + command);
        EXPECT_EQ(r.exit_code, 64) << command;
        EXPECT_EQ(r.err, message + "\n") << command;
    }
    // The check, 1000 times the strain with rel 1e-12, does in the test file what the final stress
    // does above: it passes only if the fixture's law ran.
    write("named.toml",
          "law = 5\nslot = \"SIGEPS31\"\nsi = [\"                  0.             2.5e-06\"]\n[loading]\n"
          "path = \"uniaxial\"\nsteps = 2\nincrement = 1e-5\n[[check]]\ncolumn = \"sig_xx\"\nexpression = \"1000 * eps_xx\"\n"
          "rel = 1e-12\n");
    // For a reader the slot to name is the reader's, LECM31, not the stress routine's SIGEPS31.
    // The file names LECM30 and is refused.
    write("reader.toml", "kind = \"reader\"\nentry = \"ST_LECM\"\nnumber = 32\nslot = \"LECM30\"\nsi = [\"\"]\n");
    Outcome file = zelhost(fixture + "mat test named.toml");
    EXPECT_EQ(file.exit_code, 0) << file.out << file.err;
    EXPECT_EQ(split_lines(file.out).back(), "1 test files, 0 failed; 1 checks, 0 failed");
    // mat check hands the slot name on to the processes of its checks.
    Outcome check = zelhost(fixture + "mat check --law 5 --slot SIGEPS31 --si '                  0.             2.5e-06' "
                                      "--checks zero-increment --run-dir checks");
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(split_lines(check.out).back(), "3 checks, 0 failed, 0 not judged");
    Outcome reader = zelhost("test reader.toml");
    EXPECT_EQ(reader.exit_code, 64);
    EXPECT_EQ(split_lines(reader.out).front(),
              "FAIL reader: run: reader.toml:3: number: law 32 runs in slot LECM31, not LECM30 (exit 64; see " +
                  (dir_ / "zelhost-test" / "reader" / "run.log").string() + ")");
}

// Two test files of one name run into folders of their own, and the report tells them apart.
TEST_F(MatTest, TestFilesOfOneNameRunIntoFoldersOfTheirOwn) {
    // Both files check against 210000, but the one in b runs with half that modulus. With 1e-5 of
    // strain a step, a gives 2.1 and b 1.05 at step 1. A report or a folder mixed up between the
    // two would show at once.
    for (const char* modulus : {"210000", "105000"}) {
        std::string sub = modulus[0] == '2' ? "a" : "b";
        fs::create_directories(dir_ / sub);
        write(sub + "/t.toml", std::string("law = 29\nsi = [\"             ") + modulus +
                                   ".                 0.3\"]\n[loading]\npath = \"uniaxial\"\nsteps = 2\n"
                                   "increment = 1e-5\n[[check]]\ncolumn = \"sig_zz\"\nexpression = \"210000 * eps_xx\"\n"
                                   "rel = 1e-12\n");
    }
    // Run together, the files are told apart as a/t and b/t. A file whose stem is not shared is
    // reported by the stem alone.
    Outcome r = zelhost("mat test a/t.toml b/t.toml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.out,
              "PASS a/t: sig_zz against 210000 * eps_xx: 2 rows; nearest the tolerance at time 2e-06: 4.2, expected 4.2, "
              "error 0 (abs 0, rel 1e-12)\n"
              "FAIL b/t: sig_zz against 210000 * eps_xx: 2 rows; first failing at step 1, time 1e-06: 1.05, expected "
              "2.1, error 1.05; worst at step 2, time 2e-06: 2.1, expected 4.2, error 2.1 (abs 0, rel 1e-12)\n"
              "2 test files, 1 failed; 2 checks, 1 failed\n");
    std::vector<std::string> csvs;
    // The names of the two folders are left open here, and so is the order in which they are
    // listed. What is asked is that there are two and that they hold different results.
    for (const auto& entry : fs::directory_iterator(dir_ / "zelhost-mat"))
        csvs.push_back(zelhost::read_file((entry.path() / "t.csv").string()));
    ASSERT_EQ(csvs.size(), 2u);
    EXPECT_NE(csvs[0], csvs[1]);

    // Run one at a time, the second file of the name finds the first one's folder and
    // takes a folder of its own; the first file's rerun comes back to its folder.
    fs::remove_all(dir_ / "zelhost-mat");
    // The folder was emptied before this, so the first file takes the plain name t again.
    EXPECT_EQ(zelhost("mat test a/t.toml").exit_code, 0);
    const std::string a_csv = zelhost::read_file((dir_ / "zelhost-mat" / "t" / "t.csv").string());
    Outcome b = zelhost("mat test b/t.toml");
    EXPECT_EQ(b.exit_code, 3) << b.err;
    // Run by itself the second file is still reported as b/t, because its folder is not the plain
    // one; only the beginning of the line is compared.
    EXPECT_EQ(split_lines(b.out).front().rfind("FAIL b/t: sig_zz against 210000 * eps_xx: ", 0), 0u) << b.out;
    EXPECT_EQ(zelhost::read_file((dir_ / "zelhost-mat" / "t" / "t.csv").string()), a_csv);
    // The third run must find its way back to t. If it did not, the count of folders below would
    // be 3.
    EXPECT_EQ(zelhost("mat test a/t.toml").exit_code, 0);
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(dir_ / "zelhost-mat")) folders.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorted, "t" comes before "t-..." because it is a prefix of
    // it, so the two can be checked by index.
    std::sort(folders.begin(), folders.end());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], "t");
    EXPECT_TRUE(std::regex_match(folders[1], std::regex("t-[0-9a-f]{8}"))) << folders[1];
    // Together with the earlier comparison this shows that b's results went into the second folder
    // and that a's rerun did not overwrite them.
    EXPECT_NE(zelhost::read_file((dir_ / "zelhost-mat" / folders[1] / "t.csv").string()), a_csv);
}

// The driver's own child runs get the names the user gave as they stand: no shell reads a
// folder's %NAME%, $NAME, & or ^ (cmd.exe would expand %ZELODD% and lose the file).
TEST_F(MatTest, ChildRunsTakeNamesWithShellCharactersAsTheyStand) {
    // One name with the characters that cmd.exe and a POSIX shell would each read in their own
    // way, and blanks besides.
    const std::string odd = "odd %ZELODD% & $HOME ^x";
    fs::create_directories(dir_ / odd);
    write(odd + "/t.toml", "law = 29\nsi = [\"             210000.                 0.3\"]\n[loading]\npath = \"uniaxial\"\n"
                           "steps = 2\nincrement = 1e-5\n[[check]]\ncolumn = \"sig_zz\"\nexpression = \"210000 * eps_xx\"\n"
                           "rel = 1e-12\n");
    // The variable is given a value so that an expansion would show: with it unset, cmd.exe would
    // leave %ZELODD% as it stands on its command line and the test would prove nothing.
    const std::vector<std::pair<std::string, std::string>> environment{{"ZELODD", "elsewhere"}};
    struct Case {
        std::string arguments;
        std::string last_line;
    };
    // Three commands that go through child runs or write into the folder: test files, the checks
    // of "mat check", and the run behind a report. The odd name is used for input as well as for
    // output.
    const Case cases[] = {
        {"mat test '" + odd + "/t.toml'", "1 test files, 0 failed; 1 checks, 0 failed"},
        {"mat check '" + odd + "/t.toml' --checks determinism --run-dir '" + odd + "/check'",
         "3 checks, 0 failed, 0 not judged"},
        {"mat --si '             210000.                 0.3' --steps 2 --run-dir '" + odd + "/run' --report '" + odd +
             "/page.html'",
         "report " + (dir_ / odd / "page.html").string()},
    };
    for (const Case& c : cases) {
        Outcome r = zelhost(c.arguments, environment);
        EXPECT_EQ(r.exit_code, 0) << c.arguments << "\n" << r.out << r.err;
        EXPECT_EQ(zelhost::split_lines(r.out).back(), c.last_line) << c.arguments << "\n" << r.out;
    }
    // The folder that an expanded name would have made. Its absence rules out a run that succeeded
    // in the wrong place.
    EXPECT_FALSE(fs::exists(dir_ / "odd elsewhere & $HOME ^x"));
}

// The path imposes zero stress across the loading direction, which Newton has to find strains for;
// that is why the residual is given in sig_zz. In mode 4 it stays at 1000, so no cut can help.
TEST_F(MatTest, NewtonThatNeverConvergesCutsDownToTheMinimumAndSaysSo) {
    Outcome r = misbehave(4, "--min-substep 0.25");
    EXPECT_EQ(r.exit_code, 5);
    // Three attempts at step 3: the whole step, 1/2 and 1/4. The last has reached the minimum of
    // 0.25 and says so in place of announcing another cut. The replay line comes after them.
    EXPECT_EQ(r.err,
              "zelhost: step 3, time 3e-06: Newton did not converge in 25 iterations (largest residual 1000 in "
              "sig_zz); cutting to substep 1/2\n"
              "zelhost: step 3, time 3e-06: Newton did not converge in 25 iterations (largest residual 1000 in "
              "sig_zz); cutting to substep 1/4\n"
              "zelhost: step 3, time 3e-06: Newton did not converge in 25 iterations (largest residual 1000 in "
              "sig_zz) at the minimum substep 1/4\n"
              "zelhost: replay file " + (dir_ / "run" / "replay.toml").string() + " (zelhost mat --replay " +
                  (dir_ / "run" / "replay.toml").string() + ")\n");
}

// A minimum substep of 0 or below still ends, at the finest substep the driver cuts.
TEST_F(MatTest, NewtonWithNoMinimumSubstepStillEndsWithTheNewtonFailure) {
    // With 0 or a negative number no substep would ever be at the minimum, so the driver's own
    // floor has to end the cutting.
    for (const char* minimum : {"0", "-1"}) {
        Outcome r = misbehave(4, std::string("--min-substep ") + minimum);
        EXPECT_EQ(r.exit_code, 5) << minimum;
        std::vector<std::string> lines = split_lines(r.err);
        ASSERT_GE(lines.size(), 2u);
        // The floor is 1/2^40, that is 40 halvings. The message stands last but one, since the
        // replay line follows it; the many cuts before it are not compared.
        EXPECT_EQ(lines[lines.size() - 2],
                  "zelhost: step 3, time 3e-06: Newton did not converge in 25 iterations (largest residual 1000 in "
                  "sig_zz) at the minimum substep 1/1099511627776");
    }
}

// Output that cannot be written whole is a failed run, never a quiet exit 0.
TEST_F(MatTest, OutputThatCannotBeWrittenFailsTheRun) {
    const std::string run = "mat --si '             210000.                 0.3' --steps 2 --run-dir run ";
    // A folder that does not exist makes the opening fail. /dev/full opens without trouble and
    // refuses the data, so that case passes only if the driver looks at the result of writing or
    // closing the file too.
    const std::pair<std::string, std::string> cases[] = {
        {"--svg missing/plot.svg", "zelhost: cannot write " + (dir_ / "missing" / "plot.svg").string() + "\n"},
        {"--csv missing/out.csv", "zelhost: cannot write " + (dir_ / "missing" / "out.csv").string() + "\n"},
#ifndef _WIN32
        {"--csv /dev/full", "zelhost: cannot write /dev/full\n"},
#endif
    };
    for (const auto& [option, message] : cases) {
        Outcome r = zelhost(run + option);
        // Output has a code of its own, 11, although the law ran without fault to its last step.
        EXPECT_EQ(r.exit_code, 11) << option;
        EXPECT_EQ(r.err, message);
    }
}

#ifdef __linux__
// On a real full file system (a tmpfs of 64 KiB in a mount namespace of the run's own): a
// CSV cut mid-row, an SI file that cannot be written before the reader runs, a listing
// the reader cannot write; each a message and a non-zero exit, never a quiet exit 0.
TEST_F(MatTest, OutputOnAFullFileSystemFailsTheRunWithWhatCouldNotBeWritten) {
    // A trial of the same kind of mount, in a namespace that ends with the command, so nothing
    // stays mounted on the machine. Where the user may not do this the test is skipped.
    if (std::system("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mounting a small file system in a mount namespace is not permitted here";
    struct Case {
        std::string fill;  // blocks of 4 KiB written into the file system before the run; "" none
        std::string options;
        int exit_code;
        std::string first_line;
    };
    // The options give the folder relative to the run's directory, and the messages name it by its
    // full path.
    const std::string small = (dir_ / "small").string();
    // The file system holds 64 KiB. 20000 rows cannot fit in it, so the CSV breaks off. With "all"
    // not even the SI file can be written. With 15 blocks, 60 KiB are taken and 4 KiB stay free:
    // the SI file goes in, and the reader's listing is what fails, from inside the library, hence
    // code 10.
    const Case cases[] = {
        {"", "--steps 20000 --run-dir run --csv small/out.csv", 11, "zelhost: cannot write " + small + "/out.csv"},
        {"all", "--steps 2 --run-dir small/run --csv out.csv", 11,
         "zelhost: cannot write " + small + "/run/SImat_0029.scr"},
        {"15", "--steps 2 --run-dir small/run --csv out.csv", 10,
         "zeluser: I/O error on unit 31, file 'SOmat_0029.scr': cannot write: No space left on device"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "small");
        fs::create_directories(dir_ / "small");
        // dd stops with an error once the file system is full, which in the "all" case is what is
        // wanted; "true" keeps that error from breaking the chain before zelhost starts.
        const std::string fill =
            c.fill.empty() ? "" : "(dd if=/dev/zero of=small/filler bs=4k" + (c.fill == "all" ? "" : " count=" + c.fill) +
                                      " 2>/dev/null; true) && ";
        // The usual helper is not used here, because the mount can be seen only by processes in
        // the namespace: the shell that mounts has to become the program under test.
        Launch launch;
        launch.program = "/usr/bin/unshare";
        // After the script, "sh" fills $0 and the words behind it are "$@". Handing the arguments
        // over this way leaves them unread by the shell, so the blanks of the SI line survive.
        // exec replaces the shell, and the exit code is then zelhost's own.
        launch.arguments = {"-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs small && " + fill + "exec \"$@\"", "sh",
                            ZELHOST_PROGRAM, "--library", ZELUSER_LIBRARY, "mat", "--si",
                            "             210000.                 0.3"};
        for (std::string& word : zeltest::split_words(c.options)) launch.arguments.push_back(word);
        launch.directory = dir_;
        // Both streams go to files outside the small file system, or the message about the lack of
        // space could itself be lost.
        launch.out = dir_ / "out.txt";
        launch.err = dir_ / "err.txt";
        const int code = zeltest::run(launch);
        const std::string err = zelhost::read_file(launch.err.string());
        EXPECT_EQ(code, c.exit_code) << c.options << "\n" << err;
        ASSERT_FALSE(err.empty()) << c.options;
        EXPECT_EQ(split_lines(err).front(), c.first_line) << c.options;
    }
}
#else
// The test keeps its name on other systems and shows up there as skipped, with the reason.
TEST_F(MatTest, OutputOnAFullFileSystemFailsTheRunWithWhatCouldNotBeWritten) {
    GTEST_SKIP() << "a full file system of its own needs a Linux mount namespace";
}
#endif

// A passing rerun in the folder of a failed run takes away the failure's replay file.
TEST_F(MatTest, APassingRerunRemovesAnEarlierFailuresReplay) {
    ASSERT_EQ(misbehave(1).exit_code, 4);
    // Without this the last check would hold trivially: a replay file that never was is absent as
    // well.
    ASSERT_TRUE(fs::exists(dir_ / "run" / "replay.toml"));
    // The same mode with the starting time moved to 1.0. Five steps end at time 5e-06, so the law
    // never reaches it and the run passes.
    Outcome again = zelhost(fixture + "mat --law 31 --si '                  1.                 1.0' --path uniaxial-stress "
                                      "--steps 5 --run-dir run");
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_FALSE(fs::exists(dir_ / "run" / "replay.toml"));
}

#ifndef _WIN32
// zelhost with `arguments` in a process group of its own, in the test's folder, TMPDIR
// `tmp`, standard output and error into `out`.
pid_t spawn_in_group(const fs::path& dir, const std::string& tmp, const std::string& out,
                     std::vector<std::string> arguments) {
    // fork returns twice: the parent leaves with the child's id, or with -1, which callers check.
    // What follows the block runs in the child alone.
    pid_t pid = fork();
    if (pid != 0) {
        // The group is set by the parent here and by the child for itself. Whichever runs first,
        // it exists before the parent sends a signal to it; with one of the two calls a kill could
        // come too early.
        if (pid > 0) setpgid(pid, pid);
        return pid;
    }
    setpgid(0, 0);  // a group of its own, as a terminal's foreground job
    // An ignored signal stays ignored across exec. If the tests were started with SIGINT ignored,
    // as for a background job of a shell, the program would not react to it.
    std::signal(SIGINT, SIG_DFL);
    // _exit leaves without running the parent's exit handlers or flushing its copied buffers,
    // which would print test output twice. 99 here and 98 after a failed exec tell the two apart.
    if (chdir(dir.c_str()) != 0) _exit(99);
    setenv("TMPDIR", tmp.c_str(), 1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    // exec wants writable pointers and a null at the end. They point into `arguments`, which is
    // taken by value and stays alive until the program is replaced.
    std::vector<char*> argv{const_cast<char*>(ZELHOST_PROGRAM)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(ZELHOST_PROGRAM, argv.data());
    _exit(98);
}

// Ctrl-C during mat test reaches the whole process group: the run stops there, the next
// file is not run, and no capture file is left in the temporary folder.
TEST_F(MatTest, CtrlCDuringMatTestStopsTheWholeRun) {
    // Mode 22 spends 30 seconds in one call, long enough for the signal to arrive within it. Both
    // files use it, so a second run that was started by mistake would also be caught.
    const std::string slow = "law = 31\nsi = [\"                 22.             2.5e-06\"]\n[loading]\npath = "
                             "\"uniaxial-stress\"\nsteps = 5\nincrement = 1e-5\ntimestep = 1e-6\n";
    write("slow.toml", slow);
    write("next.toml", slow);
    fs::create_directories(dir_ / "tmp");
    const std::string out = (dir_ / "out.txt").string(), tmp = (dir_ / "tmp").string();
    pid_t pid = spawn_in_group(dir_, tmp, out, {"--library", ZELHOST_MAT_FIXTURE, "mat", "test", "slow.toml", "next.toml"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // into the 30-second call of slow.toml
    // The negative number addresses the whole group, as a terminal does on Ctrl-C, so the driver
    // and the run it started both get the signal.
    kill(-pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // The driver has to die by SIGINT and not return a code of its own: that is how a calling
    // shell or script learns that it was interrupted and stops too.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << zelhost::read_file(out);
    // The interrupted file has no exit code to show, and the tally says how many of the files were
    // run in place of counting checks.
    EXPECT_EQ(zelhost::read_file(out), "FAIL slow: run: interrupted (see " + (dir_ / "zelhost-mat" / "slow" / "run.log").string() +
                                           ")\n1 of 2 test files run; interrupted\n");
    EXPECT_FALSE(fs::exists(dir_ / "zelhost-mat" / "next"));
    // TMPDIR was pointed here for the run, so a capture file that was not removed would be found
    // in this folder.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}
#else
TEST_F(MatTest, CtrlCDuringMatTestStopsTheWholeRun) {
    GTEST_SKIP() << "Ctrl-C as SIGINT to a process group: POSIX signals and process groups";
}
#endif

#ifndef _WIN32
// Runs in one folder at once would read each other's SI files: the folder is taken for one
// run; another fails clearly, and eight at once each run their own law or fail so.
TEST_F(MatTest, ARunKilledWhileItsReaderRunsLeavesNoCaptureFile) {
    fs::create_directories(dir_ / "tmp");
    const std::string out = (dir_ / "out.txt").string(), tmp = (dir_ / "tmp").string();
    // With mode 23 it is the reader that takes the time, so the signal comes before any step.
    // SIGTERM is used here, where the test above sends SIGINT: cleaning up must not hang on one
    // signal.
    pid_t pid = spawn_in_group(dir_, tmp, out, {"--library", ZELHOST_MAT_FIXTURE, "mat", "--law", "31", "--si",
                                                "                 23.", "--steps", "1", "--run-dir", "run"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // into the 30-second read
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The status is again that of a process ended by the signal, so the cleaning up must not turn
    // it into an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(MatTest, ARunFolderServesOneRunAtATime) {
    fs::create_directories(dir_ / "run");
    // The test takes the same lock file as a run would, so "in use" can be tested without timing a
    // second run.
    int held = open((dir_ / "run" / ".zelhost-lock").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string law29 = "mat --si '             210000.                 0.3' --steps 2 --run-dir run";
    Outcome busy = zelhost(law29);
    EXPECT_EQ(busy.exit_code, 64);
    EXPECT_EQ(busy.err, "zelhost: the run folder " + (dir_ / "run").string() +
                            " is in use by another run; give this run a --run-dir of its own\n");
    // Closing the descriptor frees the lock while the file stays. The next run succeeds, which
    // shows that the lock counts and not the presence of the file: one left by a killed run blocks
    // nobody.
    close(held);
    EXPECT_EQ(zelhost(law29).exit_code, 0);

    // Eight runs in the background without --run-dir, so all want the default folder. Each has its
    // own modulus, k x 100000, and its own files for CSV, error text and exit code; the wait keeps
    // the test from reading them too early.
    std::string eight = "cd '" + dir_.string() + "' && for k in 1 2 3 4 5 6 7 8; do ('" ZELHOST_PROGRAM "' mat --si "
                        "\"             ${k}00000.                 0.3\" --steps 1 --csv c$k.csv >/dev/null 2>e$k.txt; "
                        "echo $? >r$k.txt) & done; wait";
    ASSERT_EQ(std::system(eight.c_str()), 0);
    for (int k = 1; k <= 8; ++k) {
        std::string code = zelhost::read_file((dir_ / ("r" + std::to_string(k) + ".txt")).string());
        // How many of the eight find the folder taken depends on timing, so both outcomes are
        // accepted, each with its own proof: the message, or the right result.
        if (code == "64\n") {
            EXPECT_EQ(zelhost::read_file((dir_ / ("e" + std::to_string(k) + ".txt")).string()),
                      "zelhost: the run folder " + (dir_ / "zelhost-mat").string() +
                          " is in use by another run; give this run a --run-dir of its own\n");
            continue;
        }
        ASSERT_EQ(code, "0\n") << k;
        // sig_zz = E eps_xx: this run's own modulus.
        std::vector<std::string> rows = split_lines(zelhost::read_file((dir_ / ("c" + std::to_string(k) + ".csv")).string()));
        ASSERT_EQ(rows.size(), 3u);  // the header, the initial state, the step
        std::vector<std::string> cells;
        std::stringstream row(rows[2]);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        ASSERT_GT(cells.size(), 9u);
        // Column 9 is sig_zz, after the step, six strains and two stresses. With one step of 1e-5
        // the value equals k: run 3 has 300000 x 1e-5 = 3. An SI file read from another run would
        // give that run's number.
        EXPECT_DOUBLE_EQ(std::stod(cells[9]), k * 1e5 * 1e-5) << k;
    }
}
#else
// These take POSIX process groups, signals and fork; Windows has none of them.
TEST_F(MatTest, ARunKilledWhileItsReaderRunsLeavesNoCaptureFile) {
    GTEST_SKIP() << "a run killed by SIGTERM in its process group: POSIX signals and process groups";
}
TEST_F(MatTest, ARunFolderServesOneRunAtATime) {
    GTEST_SKIP() << "a second run started while the first runs (fork): POSIX only";
}
#endif

TEST_F(MatTest, StateColumnsAreCarriedAndWrittenIntoTheCsv) {
    // Load past yield, unload to zero strain: the plastic strain stays, the stress turns
    // compressive, as only a carried state gives.
    write("path.csv", "0.002,0,0,0,0,0\n0.002,0,0,0,0,0\n-0.002,0,0,0,0,0\n-0.002,0,0,0,0,0\n");
    // The CSV path gives strain increments, four rows that add up to zero. A count of 2 with
    // argument 53 asks for two state columns in the output.
    Outcome r = zelhost(fixture + "mat --law 30 --si '             210000.                 0.3                250.    "
                                  "          10000.' --path path.csv --state 53:2 --density 7800 --csv mat.csv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> csv = split_lines(zelhost::read_file((dir_ / "mat.csv").string()));
    // The header, the state before the first step, and the four steps of the path.
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_EQ(csv[0],
              "step,eps_xx,eps_yy,eps_zz,eps_xy,eps_yz,eps_zx,sig_xx,sig_yy,sig_zz,sig_xy,sig_yz,sig_zx,sound_speed,"
              "time,state_53_1,state_53_2");
    EXPECT_EQ(csv[1], "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    std::vector<double> last;
    std::string field;
    std::istringstream row(csv[5]);
    while (std::getline(row, field, ',')) last.push_back(std::stod(field));
    // 17 columns: step, 6 strains, 6 stresses, sound speed, time and 2 state values. The indices
    // below rest on this order: 1 is eps_xx, 7 is sig_xx, 15 and 16 are the two states.
    ASSERT_EQ(last.size(), 17u);
    EXPECT_EQ(last[1], 0.0);
    EXPECT_LT(last[7], -100.0);  // compressive after unloading to zero strain
    EXPECT_GT(last[15], 0.0);    // plastic strain kept
    // The second state is the yield stress after linear hardening, 250 + 10000 times the plastic
    // strain. Exact equality is asked of numbers read back from text, so it holds only if the CSV
    // gives enough digits to restore each double.
    EXPECT_EQ(last[16], 250 + 10000 * last[15]);
}

// A test file and the message it has to give, shared by two tables below. The message begins with
// the place in the file, so adding a line to the text means changing the number in the message
// too.
struct BadFile {
    const char* text;
    const char* message;
};

TEST_F(MatTest, BadTestFilesGiveOneMessageNamingFileLineAndKey) {
    // The references for two of the cases: this one has no sig_xx column, and the other has its
    // times in the order 0, 2, 1, so its fourth line goes backwards.
    write("ref1.csv", "time,sig_yy\n0,0\n1,1\n");
    write("ref2.csv", "time,sig_xx\n0,0\n2,1\n1,2\n");
    const BadFile cases[] = {
        {"law = 29\nsi = [\"x\"]\ncolour = \"red\"\n[loading]\npath = \"uniaxial\"\n", "bad.toml:3: colour: unknown key"},
        {"law = 29\nsi = [\"x\"]\n[mat_check.off]\nunits = \"\"\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:4: mat_check.off.units: wants the reason, a string"},
        {"law = 29\nsi = [\"x\"]\nmat_check = { of = { units = \"none given\" } }\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:3: mat_check.of: unknown key"},
        {"law = 29\nsi = [\"x\"]\nmat_check = { off = [\"units\"] }\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:3: mat_check.off: wants a table of check = \"reason\""},
        {"law = \"29\"\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n", "bad.toml:1: law: wants an integer"},
        {"law = 29\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 10\n"
         "xx = { strain = [0.0, 1e-3], stress = [0.0, 0.0] }\n",
         "bad.toml:6: loading.xx: component given twice: impose its strain or its stress, not both"},
        {"law = 29\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 10\nxx = { strain = [0.0, 1e-3] }\n"
         "xx = { stress = [0.0, 1e-3] }\n",
         "bad.toml:7: xx: given twice"},
        {"law = 29\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n[[check]]\ncolumn = \"sig_xx\"\nreference = \"ref1.csv\"\n",
         "bad.toml:7: check[0].reference: the reference ref1.csv has no column sig_xx"},
        {"law = 29\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n[[check]]\ncolumn = \"sig_xx\"\nreference = \"ref2.csv\"\n",
         "bad.toml:7: check[0].reference: ref2.csv:4: time goes backwards"},
        {"law = 29\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\nsteps = 0\n",
         "bad.toml:5: loading.steps: must be 1 or more, not 0"},
        {"law = 29\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n[[check]]\ncolumn = \"sig_xx\"\nexpression = \"2 * eps_qq\"\n",
         "bad.toml:7: check[0].expression: unknown column eps_qq"},
        {"law = 31\nsi = [\"                  6.\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 10\n"
         "xx = { stress = [0.0, 1.0] }\nyy = { stress = [0.0, 1.0] }\nzz = { stress = [0.0, 1.0] }\n"
         "xy = { stress = [0.0, 1.0] }\nyz = { stress = [0.0, 1.0] }\nzx = { stress = [0.0, 1.0] }\n",
         "bad.toml:3: loading: impossible control: the loading imposes stresses, but the law's stress does not "
         "respond to strain (step 1)"},
        {"law = 29\nsi = [\"x\"]\nstate = [\"53:2\", \"60\"]\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:3: state: 60: the solid law routine has arguments 1 to 54"},
        {"family = \"shell\"\nlaw = 30\nsi = [\"             210000.                 0.3\"]\n[loading]\n"
         "path = \"volumetric\"\n",
         "bad.toml:4: loading: the shell argument list holds no zz component, yet the loading imposes it"},
    };
    for (const BadFile& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost(fixture + "mat test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        // The log has to hold exactly this one line. Since bad.toml is written anew for each case
        // and runs in the same folder, this also shows that the log is not appended to.
        EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "zelhost-mat" / "bad" / "run.log").string())),
                  std::vector<std::string>{std::string("zelhost: ") + c.message})
            << c.text;
        // The same words on standard output, now without "zelhost: " and with the exit code and
        // the log's path, so the reason can be read without opening the log.
        EXPECT_EQ(split_lines(r.out).front(), std::string("FAIL bad: run: ") + c.message + " (exit 64; see " +
                                                  (dir_ / "zelhost-mat" / "bad" / "run.log").string() + ")");
    }
}

// The reader's own report of a bad parameter ends the run before its first step, with
// where the reader said it.
TEST_F(MatTest, AReaderThatListsAnErrorEndsTheRunBeforeAnyStep) {
    // A ratio of 0.6 is what the sample reader objects to. It says so only in its listing, so the
    // driver has to read the listing to stop the run; the reader itself returns as usual.
    Outcome r = zelhost("mat --si '             210000.                 0.6' --steps 3 --run-dir run --csv mat.csv");
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_EQ(r.err, "zelhost: LECM29 listed an error in SOmat_0029.scr, line 1: \" ** ERROR : WRONG NU VALUE\"\n");
    EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "mat.csv").string())).size(), 1u);  // the header alone
    // A replay repeats a failing step, and no step was made here.
    EXPECT_FALSE(fs::exists(dir_ / "run" / "replay.toml"));
}

// A count of per-element variables above what the driver hands over fails the read,
// before the first step could write past the block.
TEST_F(MatTest, AReaderCountAboveTheBlockEndsTheRunBeforeAnyStep) {
    // The third field is the count the fixture's reader reports: 200 against a block of 129. The
    // start of the misbehaviour is put at 1.0, so it cannot be what ends the run.
    Outcome r = zelhost(fixture + "mat --law 31 --si '                  1.                 1.0                200.' "
                                  "--path uniaxial-stress --steps 2 --run-dir run --csv mat.csv");
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_EQ(r.err, "zelhost: ST_LECM (slot LECM31) set its argument 6 (NUVAR) to 200, above the 129 values per element "
                     "the driver hands over\n");
    EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "mat.csv").string())).size(), 1u);  // the header alone
    // The limit itself: 129 values fill the block exactly and must be accepted.
    Outcome fits = zelhost(fixture + "mat --law 31 --si '                  1.                 1.0                129.' "
                                     "--path uniaxial-stress --steps 2 --run-dir run --csv mat.csv");
    EXPECT_EQ(fits.exit_code, 0) << fits.err;
}

// A user law's variables travel in the record, one field per value: a count above the
// fields the host fills and gets back fails the read; the count that fits reads, and the
// run goes on to the (missing) stress update.
TEST_F(MatTest, AUserLawReaderCountAboveTheRecordFieldsEndsTheRunBeforeAnyStep) {
    struct Case {
        std::string family;
        int count;
        int exit_code;
        std::string first_line;
    };
    const std::string reader = "zelhost: ST_LECM99 (slot LECMUSER09) set its argument 6 (NUVAR) to ";
    // Each family is tried at its limit and one above it: 6 and 7 for the solid, whose variables
    // sit in V57 to V62, and 8 and 9 for the shell. At the limit the read succeeds, and the run
    // then ends with code 2 and a replay file, so the two outcomes cannot be confused.
    const Case cases[] = {
        {"user-solid", 7, 8, reader + "7, above the 6 record fields that carry a user law's variables (V57 to V62)"},
        {"user-solid", 6, 2, "zelhost: replay file " + (dir_ / "run" / "replay.toml").string() +
                                 " (zelhost mat --replay " + (dir_ / "run" / "replay.toml").string() + ")"},
        {"user-shell", 9, 8,
         reader + "9, above the 8 record fields that carry a user law's variables (V11, V37, V43 to V47 and V49)"},
        {"user-shell", 8, 2, "zelhost: replay file " + (dir_ / "run" / "replay.toml").string() +
                                 " (zelhost mat --replay " + (dir_ / "run" / "replay.toml").string() + ")"},
    };
    for (const Case& c : cases) {
        // Removes the replay file and log of the row before, which belong to another family or
        // count.
        fs::remove_all(dir_ / "run");
        Outcome r = zelhost(fixture + "mat --family " + c.family + " --law 9 --si '                  6.                  " +
                            std::to_string(c.count) + ".' --steps 2 --run-dir run --csv mat.csv");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.family << " " << c.count << "\n" << r.err;
        EXPECT_EQ(split_lines(r.err).front(), c.first_line) << c.family << " " << c.count;
        // Only a refused read has to leave the header alone; the rows that get past the reader are
        // judged by code and first line.
        if (c.exit_code == 8) {
            EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "mat.csv").string())).size(), 1u);
        }
    }
}

TEST_F(MatTest, BadFailureTestFilesGiveOneMessageNamingFileLineAndKey) {
    const std::string law = "law = 30\nsi = [\"x\"]\nstate = [\"53:2\"]\n[failure]\nmodel = 4\nsi = [\"x\"]\n";
    const std::string alone = "kind = \"failure\"\nmodel = 4\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\n";
    struct Case {
        std::string text;
        const char* message;
    };
    // The texts mix three ways to go wrong: a key that is unknown or has the wrong shape, an
    // argument the driver fills itself or that is mapped twice ("36" and "036" are the same
    // number), and sizes out of range. 4294967300 is 2^32 + 4: cut to 32 bits it would be 4, a
    // model that exists, and the file would run.
    const Case cases[] = {
        {"si = [\"x\"]\n[failure]\nmodel = 4\nsi = [\"x\"]\nplastic_strain = \"eps_xx\"\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:2: failure: a failure model is coupled to a law, and the file names none (law = N); kind = "
         "\"failure\" runs a model alone"},
        {law + "[loading]\npath = \"uniaxial\"\n",
         "bad.toml:4: failure.plastic_strain: is missing: the column or state of the law that feeds the plastic strain"},
        {law + "plastic_strain = \"state_99\"\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:7: failure.plastic_strain: unknown column state_99"},
        {law + "plastic_strain = \"state_53_1\"\narguments = { \"36\" = \"eps_xx\", \"036\" = \"eps_yy\" }\n"
                "[loading]\npath = \"uniaxial\"\n",
         "bad.toml:8: failure.arguments.36: argument 36 is mapped twice"},
        {law + "plastic_strain = \"state_53_1\"\narguments = { \"44\" = \"eps_xx\" }\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:8: failure.arguments.44: ENG_FLAW hands its routine arguments 1 to 43, not 44"},
        {law + "plastic_strain = \"state_53_1\"\narguments = { \"34\" = \"eps_xx\" }\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:8: failure.arguments.34: argument 34 (EPSP) is the driver's to fill"},
        {law + "plastic_strain = \"state_53_1\"\nlayers = 3\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:8: failure.layers: a solid has no layers"},
        {"kind = \"failure\"\nmodel = 4\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0, 0.5]\nsteps = 2\nepsp = [0.0, 0.1, 0.2]\n",
         "bad.toml:5: loading.times: must increase"},
        {alone + "epsp = [0.0, 0.1]\narg36 = [0.0, 1.0]\narg036 = [0.0, 1.0]\n", "bad.toml:8: loading.arg36: argument 36 is mapped twice"},
        {alone + "arg50 = [0.0, 1.0]\n", "bad.toml:7: loading.arg50: ENG_FLAW hands its routine arguments 1 to 43, not 50"},
        {alone + "epsp = [0.0]\n", "bad.toml:7: loading.epsp: wants one value per time"},
        {alone + "sig_qq = [0.0, 0.1]\n", "bad.toml:7: loading.sig_qq: unknown key"},
        {alone + "epsp = [0.0, 0.1]\n[[check]]\ncolumn = \"failed_layers\"\nexpression = \"0\"\n",
         "bad.toml:9: check[0].column: no CSV column is named failed_layers"},
        {"kind = \"failure\"\nfamily = \"shell\"\nmodel = 4\nlayers = 2\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\n"
         "steps = 2\nepsp = [[0.0, 0.1]]\n",
         "bad.toml:9: loading.epsp: wants one history, or one per layer (2)"},
        {"kind = \"damper\"\n",
         "bad.toml:1: kind: wants law, failure, element, spring, sensor, window, interface, mapped or reader, not damper"},
        // Numbers out of range, and replay keys that name no argument or layer of the model.
        {"kind = \"failure\"\nmodel = 4294967300\nsi = [\"x\"]\n", "bad.toml:2: model: must be at most 2147483647, not 4294967300"},
        {"kind = \"failure\"\nmodel = 4\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\nsteps = 4294967297\nepsp = [0.0, 0.1]\n",
         "bad.toml:6: loading.steps: must be at most 1000000, not 4294967297"},
        {"kind = \"failure\"\nmodel = 4\nsi = [\"x\"]\n[[loading.block]]\ntimes = [0.0, 1.0]\nsteps = 1000\nrepeat = 2000\n"
         "epsp = [0.0, 0.1]\n",
         "bad.toml:7: loading.block[0].repeat: brings the loading to 2000000 steps; a run takes at most 1000000"},
        {alone + "epsp = [0.0, 0.1]\n[replay]\nstep = 1\n[replay.failure]\n\"99\" = [1.0]\n",
         "bad.toml:11: replay.failure.99: the solid failure routine has arguments 1 to 43"},
        {"kind = \"failure\"\nfamily = \"shell\"\nmodel = 4\nlayers = 2\nsi = [\"x\"]\n[loading]\ntimes = [0.0, 1.0]\n"
         "steps = 2\nepsp = [0.0, 0.1]\n[replay]\nstep = 1\n[replay.failure]\n\"38:3\" = [1.0]\n",
         "bad.toml:13: replay.failure.38:3: the shell failure routine has arguments 1 to 42, N:L for layer L of 1 to 2"},
        {"law = 29\nsi = [\"x\"]\n[replay]\nstep = 1\n[replay.failure]\n\"38\" = [1.0]\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:5: replay.failure: the test file runs no failure model"},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        // One line in the log, as for the law files: the first error ends the reading, and nothing
        // about later keys follows.
        EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "zelhost-test" / "bad" / "run.log").string())),
                  std::vector<std::string>{std::string("zelhost: ") + c.message})
            << c.text;
    }
}

// Reader test files of every sample reader, and of fixture readers for the families whose
// slots the library leaves empty (sensors, the user window, springs, a user law).
TEST_F(MatTest, ShippedReaderTestFilesPass) {
    const std::string readers = shipped + "/readers/";
    // Without the fixture, so the readers tested are those the library brings along. The second
    // command needs the fixture's readers for its slots.
    Outcome samples = zelhost("test '" + readers + "lecm29.toml' '" + readers + "lecm29_bad_nu.toml' '" + readers +
                              "lecr04.toml' '" + readers + "lecr04_defaults.toml' '" + readers + "lecg29.toml' '" +
                              readers + "lecguser29.toml'");
    EXPECT_EQ(samples.exit_code, 0) << samples.out << samples.err;
    std::vector<std::string> lines = split_lines(samples.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "6 test files, 0 failed; 42 checks, 0 failed");
    Outcome fixtures = zelhost(fixture + "test '" + readers + "sensor.toml' '" + readers + "window.toml' '" + readers +
                               "window_ini.toml' '" + readers + "spring.toml' '" + readers + "lecmuser07.toml' '" +
                               readers + "lecr05.toml'");
    EXPECT_EQ(fixtures.exit_code, 0) << fixtures.out << fixtures.err;
    lines = split_lines(fixtures.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "6 test files, 0 failed; 30 checks, 0 failed");
}

// What a reader must never do fails its test with what and where, whatever the file asks;
// and the SO file is emptied before the call, so a reader that lists nothing shows nothing.
TEST_F(MatTest, AReaderThatDoesWrongFailsItsTestWithWhatAndWhere) {
    // Each case lists all FAIL lines it expects, in the order of the report; an extra one fails
    // the test as much as one that does not come.
    struct Case {
        std::string text;
        std::vector<std::string> failed;
    };
    const std::string user = "kind = \"reader\"\nentry = \"ST_LECM99\"\nnumber = 9\n";
    // UPARAM has 512 values with offsets 0 to 511, so a count of 513 is one too many and a write
    // at offset 512 is one past the end. In the last case maxuparam = 4 meets a law that sets 5,
    // and that gives two failures: the reader's own error line and the count.
    const Case cases[] = {
        {user + "si = [\"                  1.\"]\n",
         {"FAIL bad: NUPARAM within MAXUPARAM: LECMUSER09 set NUPARAM to 513, above the 512 values of UPARAM "
          "(MAXUPARAM)"}},
        {user + "si = [\"                  2.\"]\n",
         {"FAIL bad: no write outside the arrays handed over: LECMUSER09 wrote outside the arrays it was handed: "
          "UPARAM, offset 512 (1 past its 512 values)"}},
        {user + "si = [\"                  3.\"]\n",
         {"FAIL bad: no ** ERROR line in the listing: LECMUSER09 listed an error in SOreader_0009.scr, line 1: \" ** "
          "ERROR : BAD PARAMETER\""}},
        {user + "si = [\"                  5.\"]\n",
         {"FAIL bad: no write outside the arrays handed over: LECMUSER09 wrote outside the arrays it was handed: "
          "argument 7, offset -1 (before its first value)"}},
        {"kind = \"reader\"\nentry = \"ST_LECM\"\nnumber = 29\nmaxuparam = 4\nsi = [\"             210000.        "
         "         0.3\"]\n",
         {"FAIL bad: no ** ERROR line in the listing: LECM29 listed an error in SOreader_0029.scr, line 1: \" ** ERROR : "
          "NUPARAM GT MAXUPARAM\"",
          "FAIL bad: NUPARAM within MAXUPARAM: LECM29 set NUPARAM to 5, above the 4 values of UPARAM (MAXUPARAM)"}},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost(fixture + "test bad.toml");
        // These are failed checks with code 3. In a law run the same faults end the run with a
        // code of their own, 8 for a count or a listed error.
        EXPECT_EQ(r.exit_code, 3) << c.text;
        // PASS lines and the tally are left out, so the table need not name the checks that hold.
        std::vector<std::string> failed;
        for (const std::string& line : split_lines(r.out))
            if (line.rfind("FAIL ", 0) == 0) failed.push_back(line);
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    // A listing left by an earlier run is not the reader's.
    fs::create_directories(dir_ / "zelhost-test" / "quiet");
    // The old listing is put where the run will look for it, under the name the reader's listing
    // gets for number 9.
    write("zelhost-test/quiet/SOreader_0009.scr", "     AN EARLIER RUN'S LISTING\n");
    // An empty list asks for a listing with no lines, so the planted line would fail the check if
    // it were still there.
    write("quiet.toml", user + "si = [\"                  4.\"]\nlisting = []\n");
    Outcome quiet = zelhost(fixture + "test quiet.toml");
    EXPECT_EQ(quiet.exit_code, 0) << quiet.out;
    // The file has to be there and empty: emptied before the call, not deleted.
    EXPECT_EQ(zelhost::read_file((dir_ / "zelhost-test" / "quiet" / "SOreader_0009.scr").string()), "");
}

TEST_F(MatTest, BadReaderTestFilesGiveOneMessageNamingFileLineAndKey) {
    // The message for a key that does not apply names what the entry does take, so the expected
    // texts hold the lists of entries, arguments and service slots. An entry or service added to
    // the driver changes them.
    const BadFile cases[] = {
        {"kind = \"reader\"\nentry = \"ST_LECX\"\n",
         "bad.toml:2: entry: wants one of ST_LECM, ST_LECM99, ST_LECR, ST_LECG, ST_LECGUSER, ST_LECSEN, ST_USERWIS, "
         "ST_USERWIS_INI, ST_RINIUSER"},
        {"kind = \"reader\"\nentry = \"ST_LECM\"\nsi = [\"x\"]\n", "bad.toml:2: number: is missing: the law number"},
        {"kind = \"reader\"\nentry = \"ST_USERWIS\"\nnumber = 3\n", "bad.toml:3: number: ST_USERWIS takes no number"},
        {"kind = \"reader\"\nentry = \"ST_RINIUSER\"\nnumber = 37\nsi = [\"x\"]\n",
         "bad.toml:4: si: ST_RINIUSER reads no SI file"},
        {"kind = \"reader\"\nentry = \"ST_LECG\"\nnumber = 29\nsi = []\n[[value]]\nargument = \"uparam\"\nequals = 1\n",
         "bad.toml:6: value[0].argument: ST_LECG hands its reader a3, a4"},
        {"kind = \"reader\"\nentry = \"ST_LECG\"\nnumber = 29\nsi = []\nservices = [{ slot = 20 }]\n",
         "bad.toml:5: services[0].slot: the host records services 19, 21 and 50"},
        {"kind = \"reader\"\nentry = \"ST_LECG\"\nnumber = 29\nsi = []\nlisting_file = \"none.so\"\n",
         // The path beside the test file, in the system's own separator.
         zeltest::on_windows() ? "bad.toml:5: listing_file: cannot read .\\none.so"
                               : "bad.toml:5: listing_file: cannot read ./none.so"},
    };
    for (const BadFile& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost("test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "zelhost-test" / "bad" / "run.log").string())),
                  std::vector<std::string>{std::string("zelhost: ") + c.message})
            << c.text;
    }
}

// A number that does not fit what it is read into, or a loading too long to hold, is a
// usage error naming the key: never cut to another number, never a crash.
TEST_F(MatTest, NumbersOutOfRangeAreUsageErrorsNamingTheKey) {
    // The three parts are joined in varying order, and the place in each message follows from
    // their lengths: 2 lines for the law, 2 for the replay head and 3 for the loading.
    const std::string law = "law = 29\nsi = [\"             210000.                 0.3\"]\n";
    const std::string replay = "[replay]\nstep = 3\n";
    const std::string path = "[loading]\npath = \"uniaxial\"\nsteps = 2\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // The values are chosen so that cutting them to 32 bits would give something valid: 4294967326
    // is 2^32 + 30 and -4294967266 is -2^32 + 30, both law 30, and 4294967297 becomes 1. Others
    // are in range one by one and too large together, as two blocks of 600000 steps, 1200000
    // against a limit of 1000000.
    const Case cases[] = {
        {"law = 4294967326\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:1: law: must be at most 2147483647, not 4294967326"},
        {"law = -4294967266\nsi = [\"x\"]\n[loading]\npath = \"uniaxial\"\n",
         "bad.toml:1: law: must be -2147483648 or more, not -4294967266"},
        {law + "[loading]\npath = \"uniaxial\"\nsteps = 4294967297\n",
         "bad.toml:5: loading.steps: must be at most 1000000, not 4294967297"},
        {law + "[loading]\npath = \"uniaxial\"\nsteps = 1000000000\n",
         "bad.toml:5: loading.steps: must be at most 1000000, not 1000000000"},
        {law + "[loading]\ntimes = [0.0, 1.0]\nsteps = [4294967297]\nxx = { strain = [0.0, 1e-3] }\n",
         "bad.toml:5: loading.steps: must be at most 1000000, not 4294967297"},
        {law + "[[loading.block]]\ntimes = [0.0, 1.0]\nsteps = 600000\nxx = { strain = [0.0, 1e-3] }\n"
                "[[loading.block]]\ntimes = [0.0, 1.0]\nsteps = 600000\nxx = { strain = [0.0, 1e-3] }\n",
         "bad.toml:9: loading.block[1].steps: brings the loading to 1200000 steps; a run takes at most 1000000"},
        {law + "[loading]\ntimes = [0.0, 1.0]\nsteps = 1000\nrepeat = 4294967297\n",
         "bad.toml:6: loading.repeat: must be at most 1000000, not 4294967297"},
        {law + "[loading]\ntimes = [0.0, 1.0]\nsteps = 1000\nrepeat = 2000\n",
         "bad.toml:6: loading.repeat: brings the loading to 2000000 steps; a run takes at most 1000000"},
        {law + "[newton]\niterations = 4294967297\n" + path,
         "bad.toml:4: newton.iterations: must be at most 2147483647, not 4294967297"},
        {law + "[replay]\nstep = 4294967297\n" + path,
         "bad.toml:4: replay.step: must be at most 2147483647, not 4294967297"},
        {law + replay + "[replay.arguments]\n\"400000000\" = [1.0]\n" + path,
         "bad.toml:6: replay.arguments.400000000: the solid law routine has arguments 1 to 54"},
        {law + replay + "[replay.arguments]\n\"-1\" = [1.0]\n" + path,
         "bad.toml:6: replay.arguments.-1: the solid law routine has arguments 1 to 54"},
        {"family = \"user-solid\"\n" + law + replay + "[replay.fields]\n\"-1\" = [1.0]\n" + path,
         "bad.toml:7: replay.fields.-1: the record has fields V1 to V63"},
        {"family = \"user-solid\"\n" + law + replay + "[replay.fields]\n\"400000000\" = [1.0]\n" + path,
         "bad.toml:7: replay.fields.400000000: the record has fields V1 to V63"},
        {law + replay + "[replay.fields]\n\"1\" = [1.0]\n" + path,
         "bad.toml:6: replay.fields.1: the solid family has no record"},
        {"family = \"user-solid\"\n" + law + replay + "header = [1, 4294967297]\n" + path,
         "bad.toml:6: replay.header: must be at most 2147483647, not 4294967297"},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost("mat test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        EXPECT_EQ(split_lines(zelhost::read_file((dir_ / "zelhost-mat" / "bad" / "run.log").string())),
                  std::vector<std::string>{"zelhost: " + c.message})
            << c.text;
        // A replay file is read the same way.
        Outcome again = zelhost("mat --replay bad.toml");
        EXPECT_EQ(again.exit_code, 64) << c.text;
        // The replay run prints to standard error what "mat test" puts into the log, so both ways
        // of reading a file are held to one wording.
        EXPECT_EQ(split_lines(again.err), std::vector<std::string>{"zelhost: " + c.message}) << c.text;
    }
    // On the command line, the step count as the test files take it.
    Outcome steps = zelhost("mat --si '             210000.                 0.3' --steps 1000000000");
    // The option has the same limit as the key in a test file, but it is refused while the command
    // line is read, hence the other form of the message.
    EXPECT_EQ(steps.exit_code, 64);
    EXPECT_EQ(split_lines(steps.err).front(), "--steps: Value 1000000000 not in range 1 to 1000000");
}

TEST_F(MatTest, BlanksInsideAFieldAreShownWithWhatTheFieldReads) {
    Outcome r = zelhost("mat --si '210000 0.3' --steps 2");
    // Blanks give a warning and not an error: the run goes on with the number the field really
    // reads. "210000" and "0.3" run together as 2100000.3, ten times the modulus meant, and the
    // second field stays empty.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "zelhost: warning: SI line 1, columns 1-20: \"210000 0.3\" holds blanks, which a 20-column field "
              "ignores: it reads as 2100000.3\n");
    EXPECT_EQ(split_lines(r.out).front(), "SO listing of the reader:");
}

// An SI file is the user's own, with whatever line ends it has: it reaches the reader as
// written, and a CR LF is no blank inside a field.
TEST_F(MatTest, AnSiFileReadsAlikeWithEitherLineEnd) {
    std::string csv[2];
    for (int crlf = 0; crlf < 2; ++crlf) {
        const std::string end = crlf ? "\r\n" : "\n";
        // Written as bytes, since a text stream on Windows would turn "\n" into "\r\n" and the two
        // cases would no longer differ as intended.
        zelhost::write_file_bytes((dir_ / "law.si").string(), "             210000.                 0.3" + end);
        Outcome r = zelhost("mat --si-file law.si --steps 3 --csv mat.csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The warning about blanks inside a field must not come up: a carriage return kept at the
        // end of the line would be the one thing to set it off here.
        EXPECT_EQ(r.err, "") << (crlf ? "CR LF" : "LF");
        csv[crlf] = zelhost::read_file_bytes((dir_ / "mat.csv").string());
    }
    EXPECT_EQ(csv[0], csv[1]);
    // Two empty files are equal as well, so one of them is checked for content.
    EXPECT_NE(csv[0], "");
}

TEST_F(MatTest, ThePlotHasRoundTicksATitleAndOneCurvePerPair) {
    // Two pairs of stress and strain, both over strain xx, give two curves with one axis label and
    // a legend entry each. With no file name given the plot goes to mat.svg in the folder the run
    // started in.
    Outcome r = zelhost("mat --si '             210000.                 0.3' --steps 10 --plot xx:xx,yy:xx");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> svg = split_lines(zelhost::read_file((dir_ / "mat.svg").string()));
    auto has = [&](const std::string& line) { return std::find(svg.begin(), svg.end(), line) != svg.end(); };
    EXPECT_TRUE(has("<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">solid law 29, uniaxial</text>"));
    EXPECT_TRUE(has("<text x=\"182\" y=\"436\" text-anchor=\"middle\">2e-05</text>"));
    EXPECT_TRUE(has("<text x=\"84\" y=\"348\" text-anchor=\"end\">5</text>"));
    EXPECT_TRUE(has("<text x=\"596\" y=\"54\">sig_xx (run)</text>"));
    EXPECT_TRUE(has("<text x=\"596\" y=\"74\">sig_yy (run)</text>"));
    EXPECT_TRUE(has("<text x=\"320\" y=\"462\" text-anchor=\"middle\">strain xx</text>"));
    // Each curve without a gap is one polyline, so counting them counts the curves.
    EXPECT_EQ(std::count_if(svg.begin(), svg.end(), [](const std::string& l) { return l.rfind("<polyline", 0) == 0; }), 2);
}

TEST_F(MatTest, ANonFiniteReferencePointLeavesAGapInItsCurve) {
    // The expected value 1 / (step - 5) is infinite at step 5 and finite before and after it. The
    // check fails, which is beside the point: the run has to reach the drawing of its plot all the
    // same.
    write("gap.toml",
          "law = 29\nsi = [\"             210000.                 0.3\"]\n[loading]\npath = \"uniaxial\"\nsteps = 10\n"
          "[[check]]\ncolumn = \"sig_xx\"\nexpression = \"1 / (step - 5)\"\n");
    Outcome r = zelhost("mat test gap.toml");
    EXPECT_EQ(r.exit_code, 3);
    std::vector<std::string> svg = split_lines(zelhost::read_file((dir_ / "zelhost-mat" / "gap" / "gap.svg").string()));
    // The run's curve, and the expected one in two pieces around step 5.
    EXPECT_EQ(std::count_if(svg.begin(), svg.end(), [](const std::string& l) { return l.rfind("<polyline", 0) == 0; }), 3);
}

}  // namespace
