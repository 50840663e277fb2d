// The starter channel (SI and SO files), the missing user routine report and the sensor
// entry points, through a real load of the library.
#include <string>

#include "platform.hpp"
#include "library_test.hpp"
#include "core/entry_args.hpp"

namespace {

using zelhost::file_exists;
using zelhost::read_file;
using zelhost::write_file;
using zeltest::missing_routine_report;

class SensorTest : public zeltest::LibraryTest {
protected:
};

class ProbeSensorTest : public SensorTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

TEST_F(SensorTest, EngineSensorSlotsReportTheMissingRoutine) {
    for (int type : {29, 30, 31}) {
        host().reset();
        double argument = 1.5;
        zelhost::StdoutCapture capture;
        user_sens(type, &argument);
        EXPECT_EQ(capture.finish(), missing_routine_report("USER SENSOR")) << "type " << type;
        EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        EXPECT_EQ(argument, 1.5);
    }
}

TEST_F(SensorTest, EngineSensorTypesOutsideTheTableDoNothing) {
    for (int type : {0, 28, 32, -29}) {
        double argument = 1.5;
        zelhost::StdoutCapture capture;
        user_sens(type, &argument);
        EXPECT_EQ(capture.finish(), "");
        EXPECT_EQ(argument, 1.5);
    }
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(SensorTest, AHostThatEndsTheRunInHostStopSeesTheWholeReportFirst) {
    EXPECT_EXIT(
        {
            host().set_stop_mode(zelhost::StopMode::exit_process);
            double argument = 0;
            user_sens(30, &argument);
        },
        ::testing::ExitedWithCode(2), "");
}

TEST_F(SensorTest, StarterSensorReportsAndClosesBothFiles) {
    write_file("SIRUN_0031.scr", "sensor input\n");
    write_file("SORUN_0031.scr", "old listing\n");
    zelhost::StdoutCapture capture;
    lecsen(31, "RUN", 3);
    EXPECT_EQ(capture.finish(), missing_routine_report("USER SENSOR"));
    EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
    // Nothing was written to the SO file, so it keeps its contents; the SI file is kept.
    EXPECT_EQ(read_file("SORUN_0031.scr"), "old listing\n");
    EXPECT_EQ(read_file("SIRUN_0031.scr"), "sensor input\n");
    // Both units were closed: the same call can run again.
    lecsen(31, "RUN", 3);
    EXPECT_EQ(host().stop_codes(), (std::vector<int>{2, 2}));
}

struct NameCase {
    int number;
    std::string root;
    int length;
    std::string suffix;  // the name after "SI" / "SO"
};

TEST_F(SensorTest, FileNamesAreBuiltFromRootNumberAndLength) {
    // Types outside 29..31 call no reader, so only the names are at stake. The SI file must
    // exist under the expected name (else the call ends the process); the SO file is
    // created under it. Windows allows no '*' in a file name, so there the numbers 12345
    // and -1 end the process (PlatformTest.FileNamesTheSystemRejectsEndTheProcess).
    const NameCase cases[] = {
        {28, "model", 5, "model_0028.scr"}, {28, "model", 3, "mod_0028.scr"}, {28, "model", 0, "_0028.scr"},
        {28, "model", -3, "_0028.scr"},     {7, "run", 3, "run_0007.scr"},    {0, "run", 3, "run_0000.scr"},
        {9999, "run", 3, "run_9999.scr"},   {12345, "run", 3, "run_****.scr"}, {-1, "run", 3, "run_****.scr"},
        {28, "a b", 3, "a b_0028.scr"},
    };
    for (const NameCase& c : cases) {
        if (zeltest::on_windows() && c.suffix.find('*') != std::string::npos) continue;
        write_file("SI" + c.suffix, "");
        lecsen(c.number, c.root, c.length);
        EXPECT_TRUE(file_exists("SO" + c.suffix)) << "SO" << c.suffix;
        EXPECT_EQ(read_file("SO" + c.suffix), "");
        std::filesystem::remove("SI" + c.suffix);
        std::filesystem::remove("SO" + c.suffix);
    }
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

TEST_F(SensorTest, AMissingSIFileEndsTheProcessNamingUnitFileAndReason) {
    EXPECT_EXIT(lecsen(29, "RUN", 3), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIRUN_0029.scr': cannot open for reading: No such file or "
                "directory\n$");
}

TEST_F(SensorTest, ANameLongerThan512CharactersIsCutThere) {
    // 505 characters of root: "SI" + 505 + "_" + "0028" fills the 512 characters exactly,
    // so ".scr" is lost. Such a name is too long for a file system, which the message says
    // in the system's words.
    const std::string reason = zeltest::on_windows() ? "No such file or directory" : "File name too long";
    std::string root(505, 'r');
    std::string cut = "SI" + root + "_0028";
    ASSERT_EQ(cut.size(), 512u);
    EXPECT_EXIT(lecsen(28, root, 505), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file '" + cut + "': cannot open for reading: " + reason + "\n$");
}

TEST_F(ProbeSensorTest, ASlotRoutineReadsTheSIFileAndWritesTheSOFile) {
    write_file("SIRUN_0030.scr", "first line\n\nthird line   \n");
    write_file("SORUN_0030.scr", "a much longer old listing\nwith two lines\n");
    lecsen(30, "RUN", 3);
    // The first record written replaces everything that was there.
    EXPECT_EQ(read_file("SORUN_0030.scr"), "> first line\n> \n> third line   \n");
    EXPECT_EQ(read_file("SIRUN_0030.scr"), "first line\n\nthird line   \n");
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(ProbeSensorTest, FormattedReadsTakeTheirColumnsAndPadShortRecords) {
    struct Case {
        std::string si;
        std::string so;
    };
    const Case cases[] = {
        {"             210000.         3\n", " VALUE =   210000.00000000000      COUNT =           3\n"},
        {"0.5\n", " VALUE =  0.50000000000000000      COUNT =           0\n"},  // short record: blanks
        {"\n", " VALUE =   0.0000000000000000      COUNT =           0\n"},
        {"1.5E-3              -42\r\n", " VALUE =   1.5000000000000000E-003 COUNT =         -42\n"},
        {"0.05,-42\n", " VALUE =   5.0000000000000003E-002 COUNT =         -42\n"},  // a comma ends a field
    };
    for (const Case& c : cases) {
        write_file("SIRUN_0031.scr", c.si);
        lecsen(31, "RUN", 3);
        EXPECT_EQ(read_file("SORUN_0031.scr"), c.so) << c.si;
    }
}

TEST_F(ProbeSensorTest, AFieldThatIsNotANumberEndsTheProcessNamingTheFile) {
    write_file("SIRUN_0031.scr", "12x\n");
    EXPECT_EXIT(lecsen(31, "RUN", 3), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIRUN_0031.scr': Bad value during floating point read\n$");
    write_file("SIRUN_0031.scr", "1.0                 12.5\n");
    EXPECT_EXIT(lecsen(31, "RUN", 3), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIRUN_0031.scr': Bad value during integer read\n$");
    write_file("SIRUN_0031.scr", "1.0                 9999999999\n");
    EXPECT_EXIT(lecsen(31, "RUN", 3), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIRUN_0031.scr': Value overflowed during integer read\n$");
}

TEST_F(ProbeSensorTest, AnEmptySIFileEndsTheProcessAtEndOfFile) {
    write_file("SIRUN_0031.scr", "");
    EXPECT_EXIT(lecsen(31, "RUN", 3), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIRUN_0031.scr': End of file\n$");
}

}  // namespace
