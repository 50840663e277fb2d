// `zelhost mat check`: the fixture's von Mises law passes every check; each fault of the
// misbehaving law's modes 13 to 19, 24 and 25 (tests/mat/fixture/unsound.cpp) is caught by
// its check.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "core/capture.hpp"

namespace {

namespace fs = std::filesystem;
using zeltest::Outcome;
using zelhost::split_lines;

// The library option comes before the subcommand, and the trailing space lets each test append its
// command directly.
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";
// Four fields, each right-aligned in 20 columns; 210000. takes 7 characters and so gets 13 spaces.
// An edit must keep the widths, or the later fields shift.
const std::string steel = "             210000.                 0.3                250.              10000.";
// units has to stay last: two tests take begin() to end() - 1 as the checks that pass when no unit
// scales are given. The rest may stand in any order, since they are only compared as sets.
const std::vector<std::string> all_checks = {"overrun",     "finite",      "interleaving", "threads",
                                             "determinism", "objectivity", "dissipation",  "sound-speed",
                                             "zero-increment", "step-size", "units"};
#ifdef __SANITIZE_THREAD__
// A law that shares state races on it when its calls overlap, which ThreadSanitizer
// reports: the faulty laws run their points one at a time there.
const std::string fault_threads = "--threads 1 ";
#else
// Mode 25 goes wrong only when calls overlap, so the faulty laws need more than one thread here.
const std::string fault_threads = "--threads 4 ";
#endif

// Builds the command lines for law 31 and reduces a report to sets of check names, so that most
// tests need not depend on the order or the numbers of its lines.
class MatCheckTest : public zeltest::ProgramTest {
protected:
    // Runs law 31 with the mode as its first input field, a fixed density and two state values
    // declared in argument 53. The text in more goes last on the command line, so it can hold only
    // further options.
    Outcome check(int mode, const std::string& more = "") {
        // The point makes the field a real number. Mode 13 becomes "13." and gets 17 spaces in
        // front to fill 20 columns; an int with its point has at most 12 characters, so the
        // subtraction cannot wrap.
        const std::string field = std::to_string(mode) + ".";
        return zelhost(fixture + "mat check --law 31 --si '" + std::string(20 - field.size(), ' ') + field +
                       "                  0.\\n" + steel + "' --density 7.8e-9 --state 53:2 " + more);
    }
    // The checks of a report's lines with this verdict; every line is one of a check.
    static std::set<std::string> with(const Outcome& r, const std::string& verdict, const std::string& subject) {
        // A set drops repeats and order: a check reported twice with one verdict would look the
        // same as once.
        std::set<std::string> names;
        for (const std::string& line : split_lines(r.out)) {
            const std::string head = verdict + " " + subject + ": ";
            // rfind from position 0 can match only at the start of the line, so this is a prefix
            // test; it also passes over the closing summary.
            if (line.rfind(head, 0) != 0) continue;
            // The name runs from the end of the head to the next colon. In "PASS solid law 31:
            // finite: 6 runs" the head is 19 characters and the next colon is at 25, which leaves
            // "finite". Without a second colon the rest of the line would be taken.
            names.insert(line.substr(head.size(), line.find(':', head.size()) - head.size()));
        }
        return names;
    }
};

TEST_F(MatCheckTest, TheVonMisesFixturePassesEveryCheck) {
    // Law 30 reads the steel line alone; law 31 has a line of its own before it, whose first
    // field, 12, selects a mode that passes.
    for (const std::string& law :
         {std::string("--law 30 --si '") + steel + "'", "--law 31 --si '                 12.                  0.\\n" + steel + "'"}) {
        Outcome r = zelhost(fixture + "mat check " + law + " --density 7.8e-9 --state 53:2");
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // The subject is told by the text "30", which law 31's command must therefore not contain
        // anywhere, its input numbers included.
        const std::string subject = law.find("30") != std::string::npos ? "solid law 30" : "solid law 31";
        // Neither command gives unit scales, so units cannot be judged and is expected under SKIP
        // instead; a skipped check leaves the exit code at 0.
        EXPECT_EQ(with(r, "PASS", subject), std::set<std::string>(all_checks.begin(), all_checks.end() - 1)) << r.out;
        EXPECT_EQ(with(r, "SKIP", subject), std::set<std::string>{"units"}) << r.out;
        // An assertion rather than an expectation, because back() on an empty vector is undefined.
        ASSERT_FALSE(split_lines(r.out).empty());
        EXPECT_EQ(split_lines(r.out).back(), "11 checks, 0 failed, 1 not judged");
    }
    // Units: E, the yield stress and the hardening modulus from MPa to Pa; density from
    // t/mm3 to kg/m3; sound speeds then from mm/s to m/s.
    Outcome units = zelhost(fixture + "mat check --law 30 --si '" + steel +
                            "' --density 7.8e-9 --checks units --unit-scales 1e6,1,1e6,1e6 --stress-unit 1e6 "
                            "--density-unit 1e12");
    // One scale goes to each input field, with 1 for the dimensionless 0.3. The density 7.8e-9
    // times 1e12 is 7800, and sound speeds scale by sqrt(1e6 / 1e12) = 1e-3.
    EXPECT_EQ(units.exit_code, 0) << units.out << units.err;
    // Only units was chosen, yet overrun and finite are reported as well.
    EXPECT_EQ(with(units, "PASS", "solid law 30"), (std::set<std::string>{"overrun", "finite", "units"})) << units.out;
    // For the shell family only the exit code is held: no check may fail, but which ones pass or
    // are skipped is left open.
    Outcome shell = zelhost(fixture + "mat check --family shell --law 30 --si '" + steel + "' --density 7.8e-9");
    EXPECT_EQ(shell.exit_code, 0) << shell.out << shell.err;
}

// A SAVEd variable spoils every comparison of two runs; the interleaving check names it.
struct Fault {
    int mode;
    // The exact set: a check that fails without being listed breaks the test as much as a listed
    // one that passes.
    std::set<std::string> failing;
    std::string line;  // the first check's report line, whole; "" not compared
};

TEST_F(MatCheckTest, EachFaultIsCaughtByItsCheck) {
    // The whole lines hold numbers that follow from the steel line and the density, so changing
    // either changes them. Mode 24's bound is 1e3 * sqrt(210000 / 7.8e-9) = 5.18875e+09. Mode 15's
    // wave speed comes from the uniaxial strain stiffness 210000 * 0.7 / (1.3 * 0.4) = 282692,
    // whose square root over the density is 6.02018e+06.
    const std::vector<Fault> faults = {
        {13, {"interleaving", "threads", "determinism", "objectivity", "step-size", "units"},
         "FAIL solid law 31: interleaving: point 1 of 3 stepped in turn with the others differs from its run alone at "
         "step 1, column state_53_1: 0.033926 against 0: the law keeps state between calls (a SAVEd or COMMON "
         "variable, a static local) and is not safe on an engine's threads"},
        {14, {"objectivity"}, ""},
        {15, {"sound-speed"},
         "FAIL solid law 31: sound-speed: returned sound speed 0.5 of the wave speed of the law's stiffness at the "
         "uniaxial path, step 1: sound speed 3.01009e+06 against 6.02018e+06: the solver's time step would be "
         "unstable"},
        {16, {"dissipation"}, ""},
        {17, {"overrun"},
         "FAIL solid law 31: overrun: the cycle run: argument 53, index 2 (past the 2 state values declared) written "
         "at step 16: 3.35366e-05"},
        {18, {"zero-increment"}, ""},
        {19, {"units"},
         "FAIL solid law 31: units: largest difference 0.0359 (tolerance 1e-09) at step 111, sig_xx 1957.21 here, "
         "1884.9 from the other units: the law depends on the unit system (a constant with a unit written into it?)"},
        {24, {"finite"},
         "FAIL solid law 31: finite: the cycle-point-1 run: step 1, sound_speed 6.02018e+10 past its bound "
         "5.18875e+09 (1e3 times the square root of the largest input field over the density)"},
#ifndef __SANITIZE_THREAD__
        {25, {"threads"}, ""},
#endif
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE("mode " + std::to_string(f.mode));
        // Six scales for the six fields of the two input lines. The first two stay 1, since
        // scaling the mode would select another law behaviour. With the scales given units is
        // judged too, so no check is left to skip.
        Outcome r = check(f.mode, fault_threads + "--run-dir run" + std::to_string(f.mode) +
                                      " --unit-scales 1,1,1e6,1,1e6,1e6 --stress-unit 1e6 --density-unit 1e12");
        EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
        EXPECT_EQ(with(r, "FAIL", "solid law 31"), f.failing) << r.out;
        // The complement of the failing set. Comparing it with the passes below shows that each
        // check gave a verdict and none was skipped.
        std::set<std::string> rest;
        for (const std::string& c : all_checks)
            if (!f.failing.count(c)) rest.insert(c);
        EXPECT_EQ(with(r, "PASS", "solid law 31"), rest) << r.out;
        if (!f.line.empty()) {
            std::vector<std::string> lines = split_lines(r.out);
            bool found = false;
            // The line must match whole, but may stand anywhere in the report.
            for (const std::string& line : lines) found = found || line == f.line;
            EXPECT_TRUE(found) << r.out;
        }
    }
}

TEST_F(MatCheckTest, ChosenChecksOnlyWithTheirJUnit) {
    Outcome r = check(15, "--checks sound-speed,zero-increment --junit check.xml");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    // overrun and finite, the core's checks of every run, on whichever are chosen.
    const std::vector<std::string> want = {
        "PASS solid law 31: overrun: 6 runs",
        "PASS solid law 31: finite: 6 runs",
        "FAIL solid law 31: sound-speed: returned sound speed 0.5 of the wave speed of the law's stiffness at the "
        "uniaxial path, step 1: sound speed 3.01009e+06 against 6.02018e+06: the solver's time step would be unstable",
        "PASS solid law 31: zero-increment: 3 steps without strain increment after the multiaxial path, largest "
        "change 0",
        "4 checks, 1 failed, 0 not judged"};
    // The full report in order: the two core checks first, then the two chosen, which makes the 4
    // of the summary.
    EXPECT_EQ(lines, want);
    std::vector<std::string> junit = split_lines(zelhost::read_file((dir_ / "check.xml").string()));
    // Guards the indices below. The JUnit file counts 5 tests where the report counts 4 checks.
    ASSERT_GE(junit.size(), 8u);
    EXPECT_EQ(junit[1], "<testsuites name=\"zelhost mat check\" tests=\"5\" failures=\"1\">");
    EXPECT_EQ(junit[6], "    <testcase classname=\"solid law 31\" name=\"sound-speed\">");
}

// Every check in a process of its own: a crash fails the checks it happens in, the others
// still run; a NaN fails finite, which is on whatever checks are chosen, with its replay.
TEST_F(MatCheckTest, ACrashOrANaNFailsItsChecksAndTheOthersStillRun) {
    // The expected messages quote paths below this directory, so they are built from the same
    // string.
    const std::string run = (dir_ / "run").string();
#ifndef __SANITIZE_THREAD__  // ThreadSanitizer's own signal handling does not let the crash report run
    // The second field is a time: the steps are 1e-06 apart, so the first one past 2.5e-06 is step
    // 3 at 3e-06, which the messages name.
    Outcome crash = zelhost(fixture + "mat check --law 31 --si '                  2.             2.5e-06' --run-dir '" +
                            run + "' --checks objectivity,dissipation");
    EXPECT_EQ(crash.exit_code, 3) << crash.out << crash.err;
    std::vector<std::string> lines = split_lines(crash.out);
    ASSERT_EQ(lines.size(), 5u) << crash.out;
    EXPECT_EQ(lines[0], "SKIP solid law 31: overrun: not judged: no check's process reported it");
    for (int k : {2, 3}) {
        const std::string check = k == 2 ? "objectivity" : "dissipation";
        // Exit 6 in the message belongs to the check's own process; the command as a whole still
        // exits with 3.
        EXPECT_EQ(lines[static_cast<std::size_t>(k)],
                  "FAIL solid law 31: " + check +
                      ": " + (zeltest::on_windows() ? "access violation" : "segmentation fault") +
                      " in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0 (exit 6; "
                      "see " + (fs::path(run) / check / "check.log").string() + ")");
    }
    EXPECT_EQ(lines[1], "SKIP solid law 31: finite: not judged: no check's process reported it");
    EXPECT_EQ(lines[4], "4 checks, 2 failed, 2 not judged");

    // A law that faults only on the engine threads, on several at once: one report, with
    // the call it happened in.
    Outcome threads = zelhost(fixture + "mat check --law 31 --si '                 26.                 1e9' "
                                        "--run-dir '" + run + "' --checks threads --threads 8");
    EXPECT_EQ(threads.exit_code, 3) << threads.out << threads.err;
    lines = split_lines(threads.out);
    // Two core checks, threads and the summary: a second report from another faulting thread would
    // make a fifth line.
    ASSERT_EQ(lines.size(), 4u) << threads.out;
    EXPECT_EQ(lines[2], std::string("FAIL solid law 31: threads: ") +
                            (zeltest::on_windows() ? "access violation" : "segmentation fault") +
                            " in ENG_SIGEPS (slot SIGEPS31) at step 1, time 1e-06, iteration 0 (exit 6; see " +
                            (fs::path(run) / "threads" / "check.log").string() + ")");
#endif

    // Without --state there is no declared length to watch, which the overrun line says while
    // still passing.
    Outcome nan = zelhost(fixture + "mat check --law 31 --si '                  1.             2.5e-06' --run-dir '" +
                          run + "' --checks objectivity");
    EXPECT_EQ(nan.exit_code, 3) << nan.out << nan.err;
    const std::vector<std::string> want = {
        "PASS solid law 31: overrun: 1 runs; no state declared (--state N:K) to watch",
        "FAIL solid law 31: finite: the multiaxial run: ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step "
        "3, time 3e-06, iteration 0: argument 40 (SIGNYY) is nan (replay file " +
            (fs::path(run) / "objectivity" / "1-multiaxial-replay.toml").string() + ")",
        "SKIP solid law 31: objectivity: not judged: the multiaxial run stopped",
        "3 checks, 1 failed, 1 not judged"};
    EXPECT_EQ(split_lines(nan.out), want);
    // The report only names the replay file; this makes sure it was written.
    EXPECT_TRUE(fs::exists(fs::path(run) / "objectivity" / "1-multiaxial-replay.toml"));
}

#ifdef ZELHOST_MAT_FORTRAN_FIXTURE
// The Fortran fixture's law 30 keeps its plastic strain in a SAVEd local.
TEST_F(MatCheckTest, AFortranLawWithASavedVariableFailsInterleaving) {
    Outcome r = zelhost(std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE +
                        "' mat check --law 30 --si '             210000.                 0.3\\n                250.      "
                        "        10000.' --density 7.8e-9 --state 53 --checks interleaving");
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // The state is declared as 53 without a count, so the column is state_53 and not state_53_1 as
    // for law 31.
    EXPECT_EQ(lines[2],
              "FAIL solid law 30: interleaving: point 1 of 3 stepped in turn with the others differs from its run alone "
              "at step 1, column state_53: 0.033926 against 0: the law keeps state between calls (a SAVEd or COMMON "
              "variable, a static local) and is not safe on an engine's threads");
}

TEST_F(MatCheckTest, AFortranLawWithASavedVariableFailsOnThreadsAtOnce) {
    Outcome r = zelhost(std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE +
                        "' mat check --law 30 --si '             210000.                 0.3\\n                250.      "
                        "        10000.' --density 7.8e-9 --state 53 --checks threads " + fault_threads);
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    // A saved value carries over from call to call even without overlap, so this holds for either
    // value of fault_threads. Only the names are compared.
    EXPECT_EQ(with(r, "FAIL", "solid law 30"), std::set<std::string>{"threads"}) << r.out;
    EXPECT_EQ(with(r, "PASS", "solid law 30"), (std::set<std::string>{"overrun", "finite"})) << r.out;
}
#endif

// A law's test file gives the law, its input lines, density and state.
TEST_F(MatCheckTest, ALawsTestFileIsCheckedWithItsLaw) {
    for (const char* name : {"vm_cyclic.toml", "vm_cyclic.csv"})
        fs::copy(std::string(ZELHOST_MAT_TESTS) + "/" + name, dir_ / name);
    Outcome r = zelhost(fixture + "mat check vm_cyclic.toml");  // a name relative to where it starts
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The subject is now the test file's name without its extension.
    EXPECT_EQ(with(r, "PASS", "vm_cyclic"), std::set<std::string>(all_checks.begin(), all_checks.end() - 1)) << r.out;
}

// A test file switches a check off with its reason: the report and JUnit show it skipped.
TEST_F(MatCheckTest, ATestFileSwitchesChecksOffWithTheirReasons) {
    for (const char* name : {"vm_cyclic.toml", "vm_cyclic.csv"})
        fs::copy(std::string(ZELHOST_MAT_TESTS) + "/" + name, dir_ / name);
    const std::string law = zelhost::read_file_bytes((dir_ / "vm_cyclic.toml").string());  // as checked out
    // The new table header ends whatever table the file closes with, so the text can simply be
    // appended.
    zelhost::write_file_bytes((dir_ / "off.toml").string(),
                        law + "\n[mat_check.off]\nobjectivity = \"the law works in its material frame\"\n");
    // objectivity is both chosen here and switched off in the file; the file wins, and the skip
    // does not count as a failure.
    Outcome r = zelhost(fixture + "mat check off.toml --checks objectivity,dissipation --junit off.xml");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "PASS off: overrun: 3 runs",
        "PASS off: finite: 3 runs",
        "SKIP off: objectivity: off: the law works in its material frame",
        "PASS off: dissipation: work on the closed cycles cycle 6.94, square 7.64",
        "4 checks, 0 failed, 1 not judged"};
    EXPECT_EQ(split_lines(r.out), want);
    std::vector<std::string> junit = split_lines(zelhost::read_file((dir_ / "off.xml").string()));
    // The skipped case takes three lines, opening tag, reason and closing tag, and the passing
    // ones a line each.
    ASSERT_EQ(junit.size(), 12u);
    EXPECT_EQ(junit[2], "  <testsuite name=\"off\" file=\"off.toml\" tests=\"5\" failures=\"0\" skipped=\"1\">");
    EXPECT_EQ(junit[6], "    <testcase classname=\"off\" name=\"objectivity\">");
    EXPECT_EQ(junit[7], "      <skipped message=\"off: the law works in its material frame\"/>");

    zelhost::write_file_bytes((dir_ / "typo.toml").string(), law + "\n[mat_check.off]\nspeed = \"none\"\n");
    Outcome typo = zelhost(fixture + "mat check typo.toml");
    EXPECT_EQ(typo.exit_code, 64);
    EXPECT_EQ(typo.err,
              "zelhost: typo.toml: mat_check.off.speed: no such check (the checks: overrun, finite, interleaving, "
              "threads, determinism, objectivity, dissipation, sound-speed, zero-increment, step-size, units)\n");
}

TEST_F(MatCheckTest, AnUnknownCheckIsAUsageErrorNamingTheChecks) {
    Outcome r = check(12, "--checks objectivity,speed");
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_EQ(r.err,
              "zelhost: unknown check speed (the checks: overrun, finite, interleaving, threads, determinism, "
              "objectivity, dissipation, sound-speed, zero-increment, step-size, units)\n");
    // The bad name is refused before any report line is printed, although objectivity is a valid
    // choice.
    EXPECT_EQ(r.out, "");
    // One above the upper limit, and a negative count.
    for (const char* count : {"1026", "-1"}) {
        Outcome threads = check(12, std::string("--threads ") + count);
        EXPECT_EQ(threads.exit_code, 64);
        EXPECT_EQ(threads.err, std::string("zelhost: --threads ") + count +
                                   ": the host runs 1 to 1025 threads (its thread indices)\n");
    }
}

#ifndef __SANITIZE_THREAD__  // the fault is a data race, which ThreadSanitizer reports as such
// A static array used within each call: right when the calls follow each other, wrong
// when they overlap. The report names the point, its thread index, the step and column.
TEST_F(MatCheckTest, StorageSharedWithinACallFailsOnThreadsAtOnce) {
    Outcome r = check(25, "--threads 3 --checks threads,interleaving");
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // The report keeps its own order: interleaving comes before threads although the command names
    // them the other way round.
    EXPECT_EQ(lines[2], "PASS solid law 31: interleaving: 3 points of the cycle at amplitudes 1, 0.55, 0.8, bit for bit");
    // Which point, round, step and column differ first depends on the timing of the threads, so
    // these are patterns. The three amplitudes step down by a sixth: 1, 0.833, 0.667.
    const std::regex failing(
        "FAIL solid law 31: threads: point [1-3] of 3 \\(thread index [1-3], amplitude (1|0\\.833|0\\.667)\\) on "
        "threads at once, round [0-9]+, differs from its run alone at step [0-9]+, column (sig|state)_[a-z0-9_]+: "
        "[-+.e0-9]+ against [-+.e0-9]+: the law shares state between calls on different threads \\(a SAVEd or COMMON "
        "variable, a static local, a Fortran local given an initial value, which is SAVEd; the library builds "
        "Fortran with -frecursive, so its other locals are each call's own\\) and is not safe on an engine's threads");
    EXPECT_TRUE(std::regex_match(lines[3], failing)) << lines[3];
}
#endif

}  // namespace
