/*
 * Runs one starter reader on its input lines and turns what the call left behind into a list of
 * named pass or fail outcomes. The error lines, NUPARAM where the reader has it, and the guard
 * zones are judged on the reader's own account; listing, standard output, values and host services
 * follow as far as the test asks for them. The record of host services belongs to the whole
 * process, so it has to be cleared before the call and read after it.
 */
#include "mat/reader_test.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mat/checks.hpp"
#include "mat/output.hpp"
#include "core/capture.hpp"

namespace zelhost::mat {
namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Whole lines against the expected ones: the first that differs, or how many matched.
CheckOutcome compare_lines(const std::string& name, const std::vector<std::string>& got,
                           const std::vector<std::string>& want) {
    for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        if (k < got.size() && k < want.size() && got[k] == want[k]) continue;
        std::string detail = "line " + std::to_string(k + 1) + ": ";
        detail += k < got.size() ? quoted(got[k]) : "no line";
        detail += ", expected ";
        detail += k < want.size() ? quoted(want[k]) : "no line";
        return {name, false, detail};
    }
    return {name, true, std::to_string(got.size()) + " lines as expected"};
}

std::string service_text(const ServiceCall& c) {
    std::string s = std::to_string(c.slot) + " (";
    for (std::size_t k = 0; k < c.args.size(); ++k) s += (k ? ", " : "") + std::to_string(c.args[k]);
    return s + ")";
}

std::string services_text(const std::vector<ServiceCall>& calls) {
    if (calls.empty()) return "none";
    std::string s;
    for (const ServiceCall& c : calls) s += (s.empty() ? "" : ", ") + service_text(c);
    return s;
}

}  // namespace

// Places count from 1 and include both ends, while argument_names counts from 0: first = 3 and
// last = 5 give the names at 2, 3 and 4.
std::vector<std::string> reader_value_names(const Reader& reader) {
    std::vector<std::string> names;
    const EntryPointInfo* entry = entry_point(reader.entry);
    for (const Places& p : reader.call.places)
        if (p.to == To::argument)
            for (int place = p.first; place <= p.last; ++place) names.push_back(entry->argument_names[place - 1]);
    if (reader.user_buffer) names.push_back("buffer");
    return names;
}

std::vector<CheckOutcome> run_reader_test(const Session& s, const ReaderTest& test, ReaderResult& r) {
    Services::instance().reset();
    r = call_reader(s, *test.reader, test.number, "reader", test.si_text, test.maxuparam);
    std::vector<CheckOutcome> out;
    std::vector<std::string> listing = split_lines(r.printed.listing);

    // An error line the test expects is the reader's answer to bad input, not a failure.
    std::vector<std::string> unexpected;
    // An error line is expected when a wanted listing line stands in it right before its last
    // character: with 30 characters in e and 12 in the line, the 12 from position 17 on must
    // match. Without has_listing no error line is expected.
    for (std::size_t k = 0; k < r.error_lines.size(); ++k) {
        const std::string& e = r.error_lines[k];
        bool expected = false;
        for (const std::string& line : test.listing)
            expected = expected || (test.has_listing && e.size() >= line.size() + 1 &&
                                    e.compare(e.size() - line.size() - 1, line.size(), line) == 0);
        if (!expected) unexpected.push_back(e);
    }
    out.push_back({"no ** ERROR line in the listing", unexpected.empty(),
                   unexpected.empty() ? (r.error_lines.empty() ? "none" : "only the expected ones") : unexpected.front()});
    if (find_role(*test.reader, Role::uparam))
        out.push_back({"NUPARAM within MAXUPARAM", r.nuparam_problem.empty(),
                       r.nuparam_problem.empty() ? "NUPARAM " + std::to_string(r.nuparam) + ", MAXUPARAM " +
                                                       std::to_string(test.maxuparam)
                                                 : r.nuparam_problem});
    out.push_back({"no write outside the arrays handed over", r.outside.empty(),
                   r.outside.empty() ? "every guard zone intact" : r.outside});
    if (test.has_listing) out.push_back(compare_lines("SO listing", listing, test.listing));
    if (test.has_trace) out.push_back(compare_lines("standard output", split_lines(r.printed.trace), test.trace));

    for (const ReaderTest::Value& v : test.values) {
        std::vector<double> got;
        bool integer = v.argument == "buffer";
        if (integer) {
            got.push_back(r.buffer_integer);
        } else {
            for (const ReaderResult::Value& rv : r.values)
                if (rv.name == v.argument) {
                    // For a value the test marks as integer, the first value read as an integer
                    // replaces the doubles. A name that matches nothing leaves got empty, and the
                    // expected values are then compared with zeros.
                    got = v.integer ? std::vector<double>{static_cast<double>(rv.first_integer)} : rv.values;
                    integer = rv.integer || v.integer;
                }
        }
        const std::size_t n = std::max(got.size(), v.equals.size());
        double worst = -1;
        std::size_t at = 0;
        bool passed = true;
        for (std::size_t k = 0; k < n; ++k) {
            double g = k < got.size() ? got[k] : 0.0, w = k < v.equals.size() ? v.equals[k] : 0.0;
            // An integer must match exactly, whatever tolerance the test gives. Otherwise the two
            // parts add up: abs 0.01 and rel 0.001 on an expected 200 allow 0.01 + 0.2 = 0.21.
            double error = std::fabs(g - w), allowed = integer ? 0.0 : v.abs + v.rel * std::fabs(w);
            // Infinite values give an infinite or NaN error that no tolerance can judge, so they
            // pass on equality alone: infinity matches infinity, NaN matches nothing.
            bool ok = std::isfinite(error) ? error <= allowed : g == w;
            passed = passed && ok;
            double excess = std::isfinite(error) ? error - allowed : INFINITY;
            if (excess > worst || worst < 0) worst = excess, at = k;
        }
        char detail[256];
        double g = at < got.size() ? got[at] : 0.0, w = at < v.equals.size() ? v.equals[at] : 0.0;
        if (n == 0)
            std::snprintf(detail, sizeof detail, "no value, as expected");
        else
            std::snprintf(detail, sizeof detail, "%zu values; %s at value %zu: %.17g, expected %.17g (abs %g, rel %g)", n,
                          passed ? "nearest the tolerance" : "worst", at + 1, g, w, v.abs, v.rel);
        out.push_back({v.name, passed, detail});
    }
    if (test.has_services) {
        std::vector<ServiceCall> got = Services::instance().calls();
        // The order of the calls counts too. The sizes are settled first, so that the loop can
        // index both lists with the same k.
        bool same = got.size() == test.services.size();
        for (std::size_t k = 0; same && k < got.size(); ++k)
            same = got[k].slot == test.services[k].slot && got[k].args == test.services[k].args;
        out.push_back({"host services called", same,
                       "called " + services_text(got) + (same ? "" : ", expected " + services_text(test.services))});
    }
    return out;
}

}  // namespace zelhost::mat
