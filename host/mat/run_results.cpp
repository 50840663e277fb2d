/*
 * Writes a run's checks and its end as tab-separated lines and reads them back in the process that
 * started it; a second set of functions finds the reason of a failure in log lines. The stream
 * given to set_run_results is shared by the whole process and must stay open until end_run_results
 * has used it.
 */
#include "mat/run_results.hpp"

#include <fstream>

namespace zelhost::mat {

// The name must hold no tab and neither text a line end, since read_run_results splits at the
// first two tabs of a line. Tabs in the detail survive.
void write_check_result(std::ostream& out, const CheckOutcome& check) {
    out << (check.passed ? "PASS" : "FAIL") << "\t" << check.name << "\t" << check.detail << "\n";
}

void write_run_end(std::ostream& out, int exit_code, const std::string& message) {
    // One line: a message of several (a runtime's report) gives its first.
    out << "EXIT\t" << exit_code << "\t" << message.substr(0, message.find('\n')) << "\n";
    out.flush();
}

namespace {
std::ostream* run_results = nullptr;
}

void set_run_results(std::ostream* out) { run_results = out; }

// Forgets the stream after writing, so a second call adds no second end line.
void end_run_results(int exit_code, const std::string& message) {
    if (run_results) write_run_end(*run_results, exit_code, message);
    run_results = nullptr;
}

RunResults read_run_results(const std::string& path) {
    RunResults r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
        const std::size_t second = rest.find('\t');
        const std::string field = rest.substr(0, second);
        const std::string tail = second == std::string::npos ? "" : rest.substr(second + 1);
        if (kind == "PASS" || kind == "FAIL") {
            r.checks.push_back({field, kind == "PASS", tail});
        } else if (kind == "EXIT") {
            r.finished = true;
            // stoi throws on a field that is empty, no number or too large. The run still counts
            // as finished then, with -1 as its code.
            try {
                r.exit_code = std::stoi(field);
            } catch (...) {
                r.exit_code = -1;
            }
            r.message = tail;
        }
    }
    return r;
}

std::string failure_reason(const std::vector<std::string>& lines) {
    // rfind with position 0 tests the start of the line alone. The 9 cut off below is the length
    // of "zelhost: ".
    for (const std::string& line : lines)
        if (line.rfind("zelhost: ", 0) == 0 && line.find("replay file") == std::string::npos &&
            line.find("warning:") == std::string::npos && line.rfind("zelhost: backtrace", 0) != 0 &&
            line.rfind("zelhost: what the routine", 0) != 0)
            return line.substr(9);
    return "";
}

std::string failure_reason_of_log(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return failure_reason(lines);
}

std::string run_ended_message(int exit_code) {
    return "the run ended with exit code " + std::to_string(exit_code);
}

}  // namespace zelhost::mat
