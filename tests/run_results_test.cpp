// The results a test file's process hands its parent, and the reason of a failed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mat/run_results.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelhost::mat;

// Writes check results and an end line to a text file and reads them back, then tests how a
// failure reason is picked from the lines a run printed. Each test that needs a file gets a folder
// under the temporary directory, made before its body and removed afterwards, so writer and reader
// meet only on disk. The writer's stream has to be closed before the file is read.
class RunResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the folder name, so different tests of this fixture
        // can run at once in separate processes without sharing results.txt.
        dir_ = fs::temp_directory_path() /
               (std::string("zeluser_run_results_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(RunResultsTest, ChecksAndTheEndReadBackAsWritten) {
    // The second detail contains a tab and the third is empty: neither may shorten a record or
    // shift its fields.
    const std::vector<CheckOutcome> checks = {
        {"stress: sig_xx", true, "10 rows; nearest the tolerance at time 0.5: 1, expected 1, error 0 (abs 0, rel 1e-12)"},
        {"energy", false, "a detail\twith a tab: kept whole"},
        {"empty detail", true, ""},
    };
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before it
        // is read.
        std::ofstream out(path("results.txt"));
        for (const CheckOutcome& c : checks) write_check_result(out, c);
        write_run_end(out, 3, "a check failed");
    }
    const RunResults r = read_run_results(path("results.txt"));
    // Fatal on a mismatch, because the loop below indexes r.checks by the positions of the written
    // list.
    ASSERT_EQ(r.checks.size(), checks.size());
    for (std::size_t k = 0; k < checks.size(); ++k) {
        EXPECT_EQ(r.checks[k].name, checks[k].name);
        EXPECT_EQ(r.checks[k].passed, checks[k].passed);
        EXPECT_EQ(r.checks[k].detail, checks[k].detail);
    }
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.message, "a check failed");
}

TEST_F(RunResultsTest, ARunThatEndedBeforeItsEndLineHasNotFinished) {
    {
        // No end line is written, as when the process dies after its first check; the check
        // already written must still be read.
        std::ofstream out(path("results.txt"));
        write_check_result(out, {"stress", true, "fine"});
    }
    const RunResults cut = read_run_results(path("results.txt"));
    EXPECT_FALSE(cut.finished);
    ASSERT_EQ(cut.checks.size(), 1u);
    EXPECT_EQ(cut.checks[0].name, "stress");

    // A file that does not exist reads as a run with no checks and no end, not as an error.
    const RunResults none = read_run_results(path("never-written.txt"));
    EXPECT_FALSE(none.finished);
    EXPECT_TRUE(none.checks.empty());
}

TEST_F(RunResultsTest, AMessageOfSeveralLinesEndsTheResultsWithItsFirst) {
    {
        std::ofstream out(path("results.txt"));
        // The second line has the shape of a passed check, so a message written whole could add a
        // result that no check produced.
        write_run_end(out, 10, "law 99 (slot LUSER99) ended the process: Fortran runtime error: End of file\n"
                               "PASS\tforged\tnot a check");
    }
    const RunResults r = read_run_results(path("results.txt"));
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_EQ(r.message, "law 99 (slot LUSER99) ended the process: Fortran runtime error: End of file");
    EXPECT_TRUE(r.checks.empty());
}

TEST(FailureReasonTest, TheFirstLineThatSaysWhyTheRunFailed) {
    struct Case {
        std::vector<std::string> lines;
        std::string reason;
    };
    // The reason is the first line that starts with the zelhost prefix and is neither a warning, a
    // heading ending in a colon nor the replay note; the prefix is cut off. In the third case two
    // headings are passed over and "law 1 crashed" is taken. A longer word or a leading space does
    // not count as the prefix, so the fourth case gives an empty reason.
    const Case cases[] = {
        {{"SO listing of the reader:", "zelhost: law 99 returned NaN in sig_xx at step 3"},
         "law 99 returned NaN in sig_xx at step 3"},
        {{"zelhost: warning: line 2 of the SI file has a blank field", "zelhost: the run folder is in use"},
         "the run folder is in use"},
        {{"zelhost: backtrace:", "zelhost: what the routine printed before it:", "zelhost: law 1 crashed",
          "zelhost: replay file /r/replay.toml (zelhost mat --replay /r/replay.toml)"},
         "law 1 crashed"},
        {{"zelhost: replay file /r/replay.toml (zelhost mat --replay /r/replay.toml)", "zelhostish: no",
          " zelhost: indented"},
         ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_reason(c.lines), c.reason) << c.lines.size() << " lines";
    EXPECT_EQ(run_ended_message(6), "the run ended with exit code 6");
}

}  // namespace
