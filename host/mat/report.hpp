// The run report: one self-contained HTML page per run, with its plots (SVG inline), the
// checks and their figures, the reader's listing, the log and, when the run failed, why
// (the crash or NaN report is in the log) and the command that replays the failing step.
#pragma once
#include <string>
#include <vector>

#include "mat/checks.hpp"

namespace zelhost::mat {

struct RunReport {
    std::string title;     // the test's name, or the law run's
    std::string subject;   // the test file, or the command line
    int exit_code = 0;
    std::string message;   // why the run failed, if it did
    std::vector<std::string> svgs;      // the plots, as written
    std::vector<CheckOutcome> checks;
    std::string listing;   // the reader's SO listing
    std::string log;       // what the run wrote on standard output and standard error
    std::string csv;       // where the CSV is
    std::string replay;    // the replay command, if the run left a replay file
};

std::string html_report(const RunReport& report);

// The report of a run that ran in `folder` (its listing.txt there; the file `log` its
// output, "" for none): the plots are the files `svgs` that exist.
RunReport report_of_folder(const std::string& folder, const std::vector<std::string>& svgs, const std::string& log);

}  // namespace zelhost::mat
