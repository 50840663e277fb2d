// What a test file's process tells the driver that started it: one line per check, then
// one line for how the run ended. The child writes it, the parent reads it, both through
// these functions; a run that never wrote its last line ended before its results.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "mat/checks.hpp"

namespace zelhost::mat {

struct RunResults {
    std::vector<CheckOutcome> checks;
    bool finished = false;  // the run wrote its end line
    int exit_code = 0;      // as the run gave it, when finished
    std::string message;    // why it failed, when finished and failed
};

// "PASS\tNAME\tDETAIL" or "FAIL\tNAME\tDETAIL".
void write_check_result(std::ostream& out, const CheckOutcome& check);
// "EXIT\tCODE\tMESSAGE": the run's last line.
void write_run_end(std::ostream& out, int exit_code, const std::string& message);
// The results file of this process's run, for an end that never returns to the code that
// writes it (a routine ending the process). Null: none.
void set_run_results(std::ostream* out);
// The end line in that file, if there is one.
void end_run_results(int exit_code, const std::string& message);
// The results file at `path`; a missing or empty file is a run that never finished.
RunResults read_run_results(const std::string& path);

// Why a run failed, from what it wrote: the first "zelhost: " line that is not a warning,
// a backtrace, what the routine printed or the replay file's name; "" if there is none.
std::string failure_reason(const std::vector<std::string>& lines);
// The same, from the log file at `path`.
std::string failure_reason_of_log(const std::string& path);
// The reason of a failed run that said none.
std::string run_ended_message(int exit_code);

}  // namespace zelhost::mat
