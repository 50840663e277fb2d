// zelhost test on the families whose arguments a test file's map names (kind = "sensor",
// "window", "interface"): the fixture routines against their references, one file per
// family that must fail, maps that overlap or contradict themselves, routines that write
// where the map names nothing, scripted host services recorded as columns or a log.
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

const std::string shipped = ZELHOST_MAT_TESTS;
const std::string fixture = std::string("--library '") + ZELHOST_MAT_FIXTURE + "' ";

class MappedTest : public zeltest::ProgramTest {};

// The sensor and interface model against reference.py; the fixture spring through a map
// (kind = "mapped") against the reference of the driver's own spring layout.
TEST_F(MappedTest, ShippedMappedFilesPassAgainstTheirIndependentReferences) {
    Outcome r = zelhost(fixture + "test '" + shipped + "/sensor/threshold.toml' '" + shipped +
                        "/interface/softening.toml' '" + shipped + "/spring/mapped_cycle.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> out = split_lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "3 test files, 0 failed; 12 checks, 0 failed");
    std::vector<std::string> sensor = lines_of("threshold", "threshold.csv");
    // Row 0 is the state before the first call: the inputs' first values and constants, the
    // states' initial values; the checks compare the 32 and 30 step rows only.
    ASSERT_EQ(sensor.size(), 34u);
    EXPECT_EQ(sensor[0], "step,time,signal,threshold,delay,now,since,status,activations,service_07_calls,service_07_a1");
    EXPECT_EQ(sensor[1], "0,0,0,1,0.25,0,-1,0,0,0,0");
    EXPECT_EQ(sensor[33], "32,4,4,1,0.25,4,3.5,1,2,1,29");
    std::vector<std::string> interface = lines_of("softening", "softening.csv");
    ASSERT_EQ(interface.size(), 32u);
    EXPECT_EQ(interface[0],
              "step,time,gap,force,damage,failed,strength,buffer_integer,buffer_1,buffer_2,buffer_3,buffer_4,buffer_5,"
              "buffer_6,buffer_7,buffer_8,buffer_9,lines");
    EXPECT_EQ(interface[1], "0,0,0,100,0,0,0,1,0.10000000000000001,0.5,0,0,0,0,0,0,0,0");
    // What the routine wrote to the scratch unit reached host_write_line, by step.
    EXPECT_EQ(lines_of("softening", "relayed.log"),
              std::vector<std::string>{"step 27:  INTERFACE TYPE 29 FAILED AT GAP  0.450000E+00"});
}

#ifdef ZELHOST_MAT_FORTRAN_FIXTURE
TEST_F(MappedTest, TheFortranWindowReadsItsStarterAndInputFileAndRelaysALineACall) {
    Outcome r = zelhost(std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE + "' test '" + shipped +
                        "/window/gain.toml'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> out = split_lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "1 test files, 0 failed; 4 checks, 0 failed");
    EXPECT_EQ(lines_of("gain", "gain.csv"),
              (std::vector<std::string>{"step,time,x,calls,gain,ready,y,lines", "0,0,0,0,2.5,1,0,0",
                                        "1,0.25,0.5,1,2.5,1,1.75,1",
                                        "2,0.5,1,2,2.5,1,3,1", "3,0.75,1.5,3,2.5,1,4.25,1", "4,1,2,4,2.5,1,5.5,1"}));
    EXPECT_EQ(lines_of("gain", "relayed.log"),
              (std::vector<std::string>{"step 1:  WINDOW CALL   1 VALUE  1.750000E+00",
                                        "step 2:  WINDOW CALL   2 VALUE  3.000000E+00",
                                        "step 3:  WINDOW CALL   3 VALUE  4.250000E+00",
                                        "step 4:  WINDOW CALL   4 VALUE  5.500000E+00"}));
    // The starter's listing, and the window input file left in the run folder.
    EXPECT_EQ(zelhost::read_file((dir_ / "zelhost-test" / "gain" / "window.inp").string()), "                 0.5\n");
}
#endif

// One file per family that must fail: exit 3, the failed check in the summary and in JUnit.
TEST_F(MappedTest, AFileThatMustFailGivesExitThreeAndItsJUnitFailure) {
    struct Case {
        std::string file, library, line, junit_name, junit_message;
    };
    std::vector<Case> cases = {
        {"fail/sensor_early_claim.toml", fixture,
         "FAIL claim: on throughout the ramp: 4 rows; first failing at step 1, time 0.25: 0, expected 1, error 1; worst "
         "at step 1, time 0.25: 0, expected 1, error 1 (abs 0, rel 1e-12)",
         "on throughout the ramp",
         "4 rows; first failing at step 1, time 0.25: 0, expected 1, error 1; worst at step 1, time 0.25: 0, expected "
         "1, error 1 (abs 0, rel 1e-12)"},
        {"fail/interface_no_damage_claim.toml", fixture,
         "FAIL claim: the strength is the force: 2 rows; first failing at step 1, time 0.5: 87.5, expected 100, error "
         "12.5; worst at step 2, time 1: 50, expected 100, error 50 (abs 0, rel 1e-12)",
         "the strength is the force",
         "2 rows; first failing at step 1, time 0.5: 87.5, expected 100, error 12.5; worst at step 2, time 1: 50, "
         "expected 100, error 50 (abs 0, rel 1e-12)"},
    };
#ifdef ZELHOST_MAT_FORTRAN_FIXTURE
    cases.push_back({"fail_fortran/window_no_offset_claim.toml",
                     std::string("--library '") + ZELHOST_MAT_FORTRAN_FIXTURE + "' ",
                     "FAIL claim: y is gain * x: 2 rows; first failing at step 1, time 0.5: 2, expected 1, error 1; "
                     "worst at step 1, time 0.5: 2, expected 1, error 1 (abs 0, rel 1e-12)",
                     "y is gain * x",
                     "2 rows; first failing at step 1, time 0.5: 2, expected 1, error 1; worst at step 1, time 0.5: 2, "
                     "expected 1, error 1 (abs 0, rel 1e-12)"});
#endif
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "zelhost-test");
        fs::remove(dir_ / "claim.toml");  // MinGW's copy_file does not overwrite
        fs::copy_file(shipped + "/" + c.file, dir_ / "claim.toml");
        Outcome r = zelhost(c.library + "test claim.toml --junit junit.xml");
        EXPECT_EQ(r.exit_code, 3) << c.file << r.err;
        EXPECT_EQ(r.out, c.line + "\n1 test files, 1 failed; 1 checks, 1 failed\n") << c.file;
        EXPECT_EQ(zelhost::read_file((dir_ / "junit.xml").string()),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<testsuites name=\"zelhost test\" tests=\"2\" failures=\"1\">\n"
                  "  <testsuite name=\"claim\" file=\"claim.toml\" tests=\"2\" failures=\"1\">\n"
                  "    <testcase classname=\"claim\" name=\"run\"/>\n"
                  "    <testcase classname=\"claim\" name=\"" + c.junit_name + "\">\n"
                  "      <failure message=\"" + c.junit_message + "\"/>\n"
                  "    </testcase>\n"
                  "  </testsuite>\n"
                  "</testsuites>\n")
            << c.file;
    }
}

// A map that overlaps itself or contradicts the family, the loading or itself: one message
// naming file, line and key, exit 64, before any call.
TEST_F(MappedTest, AMapThatOverlapsOrContradictsItselfGivesOneMessageNamingFileLineAndKey) {
    const std::string loading = "[loading]\ntimes = [0.0, 1.0]\nsteps = 2\nx = [0.0, 1.0]\n";
    const std::string x = "[[argument]]\nposition = 1\nname = \"x\"\nrole = \"input\"\n";
    const std::string sensor = "kind = \"sensor\"\ntype = 29\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {sensor + x +
             "[[argument]]\nposition = 1\nindex = 2\nname = \"v\"\ncount = 3\nrole = \"state\"\n"
             "[[argument]]\nposition = 1\nindex = 4\nname = \"w\"\nrole = \"output\"\n" + loading,
         "bad.toml:13: argument[2]: \"w\" (argument 1, bytes 24 to 31) overlaps argument[1] \"v\" (argument 1, bytes 8 "
         "to 31)"},
        // An integer at index 3 is bytes 8 to 11, inside the double at index 2.
        {sensor + x +
             "[[argument]]\nposition = 1\nindex = 2\nname = \"v\"\nrole = \"state\"\n"
             "[[argument]]\nposition = 1\nindex = 3\nname = \"n\"\ntype = \"int\"\nrole = \"state\"\n" + loading,
         "bad.toml:12: argument[2]: \"n\" (argument 1, bytes 8 to 11) overlaps argument[1] \"v\" (argument 1, bytes 8 "
         "to 15)"},
        {sensor + x + "[[argument]]\nposition = 1\nindex = 2\nname = \"x\"\nrole = \"state\"\n" + loading,
         "bad.toml:7: argument[1].name: the column x is taken by argument[0] \"x\" (argument 1, bytes 0 to 7)"},
        {sensor + x + "[[argument]]\nposition = 1\nindex = 2\nname = \"v_2\"\nrole = \"state\"\n"
                      "[[argument]]\nposition = 1\nindex = 3\nname = \"v\"\ncount = 2\nrole = \"state\"\n" + loading,
         "bad.toml:12: argument[2].name: the column v_2 is taken by argument[1] \"v_2\" (argument 1, bytes 8 to 15)"},
        {sensor + "[[argument]]\nposition = 1\nname = \"step\"\nrole = \"output\"\n" + loading,
         "bad.toml:5: argument[0].name: step is a column of the driver's own"},
        {"kind = \"interface\"\ntype = 29\n" + x + "[[argument]]\nposition = 3\nname = \"u\"\nrole = \"state\"\n" + loading,
         "bad.toml:8: argument[1].position: argument 3 of USERINT1 is the engine scratch unit, which the library fills"},
        {"kind = \"window\"\n[[argument]]\nposition = 2\nname = \"g\"\nrole = \"state\"\n" + loading,
         "bad.toml:3: argument[0].position: argument 2 of USERWI is the scratch unit (31), which the library fills"},
        {"kind = \"interface\"\ntype = 29\n" + x + "[[argument]]\nposition = 8\nname = \"u\"\nrole = \"state\"\n" + loading,
         "bad.toml:8: argument[1].position: must be from 1 to 7, not 8"},
        {sensor + x + "[[argument]]\nposition = 1\nindex = 2\nname = \"u\"\nrole = \"state\"\nvalue = 1.0\n" + loading,
         "bad.toml:12: argument[1].value: a state is not given a value each step; its start is `initial`"},
        {sensor + "[[argument]]\nposition = 1\nname = \"x\"\ntype = \"int\"\nrole = \"state\"\ninitial = 1.5\n" + loading,
         "bad.toml:8: argument[0].initial: wants an integer"},
        {sensor + "[[argument]]\nposition = 1\nname = \"x\"\nrole = \"input\"\nvalue = [1.0, 2.0]\n" + loading,
         "bad.toml:7: argument[0].value: wants one value, not 2"},
        {sensor + "[[argument]]\nposition = 1\nname = \"x\"\nrole = \"carried\"\n" + loading,
         "bad.toml:6: argument[0].role: wants input, state or output, not carried"},
        // The loading gives what the map asks for, and nothing else.
        {sensor + x + "[loading]\ntimes = [0.0, 1.0]\nsteps = 2\n",
         "bad.toml:7: loading: gives no history of x, which the map, buffer or services ask for"},
        {sensor + x + loading + "y = [0.0, 1.0]\n",
         "bad.toml:11: loading.y: names no input of the map, the buffer or a service; histories: x"},
        {sensor + "[[argument]]\nposition = 1\nname = \"x\"\nrole = \"input\"\ncount = 2\n" + loading,
         "bad.toml:11: loading.x: names no input of the map, the buffer or a service; histories: x_1 or x_2"},
        {sensor + x + "[services.7]\nreturns = \"g\"\n" + loading,
         "bad.toml:9: loading: gives no history of g, which the map, buffer or services ask for"},
        // Services, the buffer, the starter: only where the family has them.
        {sensor + x + "[services.55]\nreturns = 1\n" + loading,
         "bad.toml:7: services.55: slot 55 is a service the library itself calls, which the driver serves"},
        {sensor + x + "[services.71]\nreturns = 1\n" + loading, "bad.toml:7: services.71: wants a service slot, 0 to 70"},
        {sensor + x + "[services.7]\nreturns = 1.5\n" + loading, "bad.toml:8: services.7.returns: wants an integer"},
        {sensor + x + "[buffer]\ninteger = 1\n" + loading, "bad.toml:7: buffer: the sensor is handed no buffer"},
        {"kind = \"interface\"\ntype = 29\n" + x + "[buffer]\nvalues = [1.0]\n" + loading,
         "bad.toml:8: buffer.values: wants nine numbers or history names"},
        {sensor + "[[argument]]\nposition = 1\nname = \"x\"\nrole = \"input\"\nstarter = 3\n" + loading,
         "bad.toml:7: argument[0].starter: the sensor has no starter call"},
        {"kind = \"window\"\n[[argument]]\nposition = 3\nname = \"x\"\nrole = \"input\"\n"
         "[[argument]]\nposition = 4\nname = \"g\"\nrole = \"state\"\nstarter = 3\n"
         "[[argument]]\nposition = 5\nname = \"h\"\nrole = \"state\"\nstarter = 3\n" + loading,
         "bad.toml:11: argument[2].starter: starter argument 3 is argument 4's block (argument[1]), not argument 5's"},
        {"kind = \"window\"\ntype = 29\n" + loading, "bad.toml:2: type: the window has one routine and takes no type"},
        {"kind = \"mapped\"\n" + loading,
         "bad.toml:1: entry: is missing: kind = \"mapped\" runs ENG_USER_SENS, ENG_USERWI, ENG_USERINT or ENG_RUSER"},
        {"kind = \"mapped\"\nentry = \"ENG_SIGEPS\"\n" + loading,
         "bad.toml:2: entry: wants ENG_USER_SENS, ENG_USERWI, ENG_USERINT or ENG_RUSER"},
        {"kind = \"sensor\"\nentry = \"ENG_USER_SENS\"\ntype = 29\n" + x + loading,
         "bad.toml:2: entry: kind = \"sensor\" takes no entry; it runs ENG_USER_SENS"},
        // A spring type that has an initialisation and no engine routine, as kind = "spring" says.
        {"kind = \"mapped\"\nentry = \"ENG_RUSER\"\ntype = 37\n" + x + loading,
         "bad.toml:3: type: spring type 37 has a starter initialisation (RINIUSR4), yet ENG_RUSER calls no routine for "
         "it: the engine runs types 29, 30 and 31 only, and the spring would have no force"},
        {"kind = \"mapped\"\nentry = \"ENG_RUSER\"\ntype = 29\n"
         "[[argument]]\nposition = 2\nname = \"u\"\nrole = \"state\"\n" + loading,
         "bad.toml:5: argument[0].position: argument 2 of RUSER29 is the engine scratch unit, which the library fills"},
        {"kind = \"sensor\"\ntype = 32\n" + x + loading,
         "bad.toml:2: type: sensor type 32 reaches no routine; ENG_USER_SENS runs 29, 30 and 31"},
        {"kind = \"interface\"\ntype = 36\n" + x + loading,
         "bad.toml:2: type: interface type 36 reaches no routine; ENG_USERINT runs 29, 30, 31, 37, 38, 39, 40, 41 and "
         "42"},
    };
    for (const Case& c : cases) {
        write("bad.toml", c.text);
        Outcome r = zelhost(fixture + "test bad.toml");
        EXPECT_EQ(r.exit_code, 64) << c.text;
        EXPECT_EQ(lines_of("bad", "run.log"), std::vector<std::string>{std::string("zelhost: ") + c.message}) << c.text;
    }
}

// The fixture sensor 30 writes a double where its block's first integer says: inside the
// map it passes; past the block, before it, or into bytes between the values the map
// names, the run ends with the argument and the byte offset. The replay file fails alike.
TEST_F(MappedTest, ARoutineWritingWhereTheMapNamesNothingIsReportedWithArgumentAndOffset) {
    auto file = [](int at) {
        return "kind = \"sensor\"\ntype = 30\n"
               "[[argument]]\nposition = 1\nname = \"at\"\ntype = \"int\"\nrole = \"input\"\nvalue = " +
               std::to_string(at) +
               "\n[[argument]]\nposition = 1\nindex = 2\nname = \"v\"\ncount = 2\nrole = \"output\"\n"
               "[loading]\ntimes = [0.0, 1.0, 2.0]\nsteps = 1\n";
    };
    write("inside.toml", file(3));
    Outcome inside = zelhost(fixture + "test inside.toml");
    EXPECT_EQ(inside.exit_code, 0) << inside.out << inside.err;
    EXPECT_EQ(lines_of("inside", "inside.csv"),
              (std::vector<std::string>{"step,time,at,v_1,v_2", "0,0,3,0,0", "1,1,3,0,1", "2,2,3,0,1"}));
    struct Case {
        int at;
        const char* where;
    };
    const Case cases[] = {
        {4, "argument 1, byte offset 24 (past the 24 bytes the map names)"},
        {0, "argument 1, byte offset -8 (before the block)"},
        {1, "argument 1, byte offset 4 (between the values the map names)"},
    };
    for (const Case& c : cases) {
        write("outside.toml", file(c.at));
        Outcome r = zelhost(fixture + "test outside.toml");
        EXPECT_EQ(r.exit_code, 7) << c.at;
        EXPECT_EQ(lines_of("outside", "run.log")[0],
                  std::string("zelhost: ENG_USER_SENS (slot USER_SENS2) wrote outside the blocks it was handed at step "
                              "1, time 1, iteration 0: ") +
                      c.where)
            << c.at;
        fs::remove(dir_ / "again.toml");
        fs::copy_file(dir_ / "zelhost-test" / "outside" / "replay.toml", dir_ / "again.toml");
        Outcome again = zelhost(fixture + "test again.toml");
        EXPECT_EQ(again.exit_code, 7) << c.at;
        EXPECT_EQ(lines_of("again", "run.log")[0], lines_of("outside", "run.log")[0]) << c.at;
    }
}

// The window's starter calls are watched as the engine's are: the C++ fixture USERWIS
// writes three doubles into its argument 4, which this map leaves empty (exit 8, as a
// reader that writes outside its arrays). Given a block, it passes, and the empty USERWI
// slot of that library stops the run with its code 2.
TEST_F(MappedTest, TheWindowsStarterCallsAreWatchedAndAnEmptySlotStopsTheRun) {
    const std::string head =
        "kind = \"window\"\nsi = [\"         2\", \"                 1.0                 2.0                 3.0\"]\n"
        "[[argument]]\nposition = 3\nname = \"n\"\ntype = \"int\"\nrole = \"state\"\nstarter = 3\n";
    const std::string loading = "[loading]\ntimes = [0.0, 1.0]\nsteps = 1\n";
    write("starter.toml", head + loading);
    Outcome r = zelhost(fixture + "test starter.toml");
    EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
    // The log also holds the reader's listing, before or after by the platform's buffering.
    const std::vector<std::string> log = lines_of("starter", "run.log");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "zelhost: ST_USERWIS (slot USERWIS) wrote outside the blocks it was handed: starter argument 4, "
                        "byte offset 0 (the map names no value in it)"),
              log.end())
        << zelhost::read_file((dir_ / "zelhost-test" / "starter" / "run.log").string());
    write("empty.toml",
          head + "[[argument]]\nposition = 4\nname = \"v\"\ncount = 3\nrole = \"state\"\nstarter = 4\n" + loading);
    Outcome empty = zelhost(fixture + "test empty.toml");
    EXPECT_EQ(empty.exit_code, 2) << empty.out << empty.err;
    EXPECT_EQ(lines_of("empty", "run.log").back(),
              "zelhost: ENG_USERWI window at step 1 called host_stop with code 2; the run ends here");
}

// A service scripted by a history returns its value at each step; its calls are kept in
// services.log, one line each, when the file asks for a log instead of columns.
TEST_F(MappedTest, AScriptedServiceReturnsItsHistoryAndLogsItsCalls) {
    write("logged.toml",
          "kind = \"sensor\"\ntype = 29\n"
          "[[argument]]\nposition = 1\nname = \"signal\"\nrole = \"input\"\nvalue = 1.0\n"
          "[[argument]]\nposition = 1\nindex = 2\nname = \"threshold\"\nrole = \"input\"\nvalue = 1.0\n"
          "[[argument]]\nposition = 1\nindex = 3\nname = \"delay\"\nrole = \"input\"\nvalue = 0.0\n"
          "[[argument]]\nposition = 1\nindex = 4\nname = \"now\"\nrole = \"input\"\nvalue = 0.0\n"
          "[[argument]]\nposition = 1\nindex = 5\nname = \"since\"\nrole = \"state\"\ninitial = -1.0\n"
          "[[argument]]\nposition = 1\nindex = 6\nname = \"status\"\nrole = \"output\"\n"
          "[[argument]]\nposition = 1\nindex = 13\nname = \"n\"\ntype = \"int\"\nrole = \"state\"\n"
          "[services.7]\ntype = \"double\"\nreturns = \"scale\"\narguments = [\"int\"]\nrecord = \"log\"\n"
          "[loading]\ntimes = [0.0, 1.0, 2.0]\nsteps = 1\nscale = [0.0, 2.0, 0.5]\n");
    Outcome r = zelhost(fixture + "test logged.toml");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(lines_of("logged", "logged.csv"),
              (std::vector<std::string>{"step,time,signal,threshold,delay,now,since,status,n", "0,0,1,1,0,0,-1,0,0",
                                        "1,1,1,1,0,0,0,1,1",
                                        "2,2,1,1,0,0,-1,0,1"}));
    EXPECT_EQ(lines_of("logged", "services.log"),
              (std::vector<std::string>{"step 1, time 1: service 7 (29) returned 2",
                                        "step 2, time 2: service 7 (29) returned 0.5"}));
    // A second run in the same folder logs its own calls only.
    Outcome again = zelhost(fixture + "test logged.toml");
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(lines_of("logged", "services.log").size(), 2u);
}

}  // namespace
