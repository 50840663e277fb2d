// Test files of `zelhost test` (and `zelhost mat test`): what they run (a law, a failure
// model coupled to it or alone), its input lines, the loading, the columns and the
// checks, in TOML; the checks against a run; replay files; JUnit XML.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/reader_test.hpp"

namespace zelhost::mat {

class Expression;  // a formula over the CSV columns (expression.hpp)

struct Check {
    std::string name;
    std::string column;
    std::string reference;          // a CSV file, interpolated in time
    std::string reference_column;
    std::string expression_text;
    double abs = 0, rel = 1e-12;
    // Why the routine is known to fail this check: its failure then passes, and a pass
    // fails, so the limit stays in sight.
    std::string expected_failure;
    // The built-in check this one came from (its index among the file's), or -1: a
    // built-in check expected to fail does so when any of its column checks fails.
    int group = -1;
    std::vector<double> reference_time, reference_value;
    std::shared_ptr<Expression> expression;
};

struct TestFile {
    std::string file;
    std::string name;  // the file's stem
    RunSetup run;
    std::vector<Check> checks;
    std::vector<std::pair<std::string, std::string>> plot;  // (y column, x column) of the first plot
    std::vector<Plot> plots;  // every plot: plot = "..." or [[plot]] tables; plots[0].pairs is `plot`
    ReaderTest reader;  // kind = "reader"
    // [mat_check.off]: the checks of zelhost mat check that do not apply, with the reason.
    std::vector<std::pair<std::string, std::string>> checks_off;
};

// Reads a test (or replay) file; on a mistake returns false with "FILE:LINE: key: what".
bool load_test(const std::string& file, TestFile& test, std::string& error);

struct CheckOutcome {
    std::string name;
    bool passed;
    std::string detail;
    bool skipped = false;  // not run, `detail` says why
};
std::vector<CheckOutcome> evaluate(const TestFile& test, const RunResult& result);
// The reference curves of the checks whose column a plot of these pairs draws: for
// overlaying, each labelled with the reference's column and file, or its expression.
std::vector<Curve> reference_curves(const TestFile& test, const RunResult& result, const PlotPairs& pairs);

// Outcomes of one test file, for the summary and JUnit.
struct FileOutcome {
    std::string file, name;
    int exit_code = 0;
    std::string message;  // why the run failed, if it did
    std::vector<CheckOutcome> checks;
};
// `suite`: the name of the run, "zelhost test" or "zelhost mat test".
std::string junit_xml(const std::vector<FileOutcome>& files, const std::string& suite);

}  // namespace zelhost::mat
