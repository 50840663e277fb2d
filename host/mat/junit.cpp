// The outcomes of test files as JUnit XML: a test suite per file, its run a test case
// of its own beside its checks.
#include "mat/checks.hpp"
#include "mat/output.hpp"

#include <sstream>

#include "core/exit_codes.hpp"

namespace zelhost::mat {

// Makes two passes over the files: the first adds up tests and failures, because the root tag that
// carries the totals is written before any suite, and the second writes the suites. Both passes
// count by the same rules, so the root's totals equal the sums over its suites.
std::string junit_xml(const std::vector<FileOutcome>& files, const std::string& suite) {
    int tests = 0, failures = 0;
    for (const FileOutcome& f : files) {
        tests += static_cast<int>(f.checks.size()) + 1;
        // A failed check alone does not fail the run: exit_check_failed counts as a completed run,
        // so the failure is counted once, at the check. Other codes except exit_passed add a
        // failure for the run.
        failures += f.exit_code != exit_passed && f.exit_code != exit_check_failed ? 1 : 0;
        for (const CheckOutcome& c : f.checks) failures += c.passed || c.skipped ? 0 : 1;
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" << xml_escaped(suite) << "\" tests=\"" << tests
        << "\" failures=\"" << failures << "\">\n";
    for (const FileOutcome& f : files) {
        // A file with three checks, one passed, one failed and one skipped, that ends with
        // exit_check_failed gives tests 4, failures 1 and skipped 1.
        int n = static_cast<int>(f.checks.size()) + 1, failed = f.exit_code != exit_passed && f.exit_code != exit_check_failed ? 1 : 0, skipped = 0;
        for (const CheckOutcome& c : f.checks) failed += c.passed || c.skipped ? 0 : 1, skipped += c.skipped ? 1 : 0;
        out << "  <testsuite name=\"" << xml_escaped(f.name) << "\" file=\"" << xml_escaped(f.file) << "\" tests=\"" << n
            << "\" failures=\"" << failed << "\"";
        if (skipped) out << " skipped=\"" << skipped << "\"";
        out << ">\n";
        out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"run\"";
        if (f.exit_code == exit_passed || f.exit_code == exit_check_failed)
            out << "/>\n";
        else
            out << ">\n      <failure message=\"" << xml_escaped(f.message) << "\" type=\"exit " << f.exit_code
                << "\"/>\n    </testcase>\n";
        for (const CheckOutcome& c : f.checks) {
            out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"" << xml_escaped(c.name) << "\"";
            if (c.skipped)
                out << ">\n      <skipped message=\"" << xml_escaped(c.detail) << "\"/>\n    </testcase>\n";
            else if (c.passed)
                out << "/>\n";
            else
                out << ">\n      <failure message=\"" << xml_escaped(c.detail) << "\"/>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

}  // namespace zelhost::mat
