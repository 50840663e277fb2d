// A run against its test file's checks: each column beside its reference curve or
// expression, row by row.
#include "mat/checks.hpp"
#include "mat/derived.hpp"
#include "mat/expression.hpp"
#include "mat/output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelhost::mat {
namespace {

// The reference at time `at`, linear between its rows; NaN with `inside` false outside them.
double interpolate(const std::vector<double>& t, const std::vector<double>& v, double at, bool& inside) {
    inside = !t.empty() && at >= t.front() && at <= t.back();
    if (!inside) return std::nan("");
    auto hi = std::lower_bound(t.begin(), t.end(), at);
    std::size_t k = static_cast<std::size_t>(hi - t.begin());
    if (t[k] == at) return v[k];
    double f = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return v[k - 1] + f * (v[k] - v[k - 1]);
}

// What check `c` expects at row k of `table` (one vector per column): its expression of
// the row, or its reference at the row's time (`inside` false outside the reference's
// times). `row` is scratch of one value per column.
double expected_at(const Check& c, const std::vector<std::vector<double>>& table, const std::vector<double>& time,
                   std::size_t k, std::vector<double>& row, bool& inside) {
    inside = true;
    if (!c.expression) return interpolate(c.reference_time, c.reference_value, time[k], inside);
    for (std::size_t j = 0; j < table.size(); ++j) row[j] = table[j][k];
    return c.expression->value(row);
}

}  // namespace

std::vector<CheckOutcome> evaluate(const TestFile& test, const RunResult& result) {
    std::vector<CheckOutcome> out;
    const std::vector<std::string> columns = with_derived(result.columns);
    std::vector<std::vector<double>> table;
    for (const std::string& name : columns) table.push_back(column(result, name));
    auto index = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    std::vector<bool> raw;  // each check's own outcome
    std::vector<std::string> raw_detail;
    for (const Check& c : test.checks) {
        const std::vector<double>& got = table[index(c.column)];
        const std::vector<double>& time = table[index("time")];
        const std::vector<double>& steps = table[index("step")];  // 0: the state before the first step
        struct Point {
            long step = 0;
            double time = 0, got = 0, want = 0;
        };
        Point worst, first_failure;
        double worst_excess = -1;
        bool passed = true;
        int compared = 0;
        std::vector<double> row(columns.size());
        // The steps' rows: row 0, the state before the first call, is what the test gave.
        for (std::size_t k = result.initial_row ? 1 : 0; k < got.size(); ++k) {
            bool inside;
            const double want = expected_at(c, table, time, k, row, inside);
            if (!inside) continue;
            ++compared;
            double error = std::fabs(got[k] - want);
            bool ok = error <= c.abs + c.rel * std::fabs(want);
            if (!std::isfinite(error)) ok = false;
            double excess = std::isfinite(error) ? error - (c.abs + c.rel * std::fabs(want)) : INFINITY;
            const Point here{std::lround(steps[k]), time[k], got[k], want};
            if (!ok && passed) first_failure = here;
            if (!ok) passed = false;
            if (excess > worst_excess || worst_excess < 0) worst_excess = excess, worst = here;
        }
        char detail[512];
        if (compared == 0) {
            passed = false;
            std::snprintf(detail, sizeof detail, "no row of the run lies within the reference's times");
        } else if (passed) {
            std::snprintf(detail, sizeof detail, "%d rows; nearest the tolerance at time %.9g: %.12g, expected %.12g, error %.3g (abs %g, rel %g)",
                          compared, worst.time, worst.got, worst.want, std::fabs(worst.got - worst.want), c.abs, c.rel);
        } else {
            std::snprintf(detail, sizeof detail,
                          "%d rows; first failing at step %ld, time %.9g: %.12g, expected %.12g, error %.3g; worst at step %ld, time %.9g: %.12g, expected %.12g, error %.3g (abs %g, rel %g)",
                          compared, first_failure.step, first_failure.time, first_failure.got, first_failure.want,
                          std::fabs(first_failure.got - first_failure.want), worst.step, worst.time, worst.got,
                          worst.want, std::fabs(worst.got - worst.want), c.abs, c.rel);
        }
        if (!c.expected_failure.empty())
            out.push_back({c.name, !passed,
                           std::string(passed ? "passed, yet it is expected to fail (" : "fails as expected (") +
                               c.expected_failure + "): " + detail});
        else
            out.push_back({c.name, passed, detail});
        raw.push_back(passed);
        raw_detail.push_back(detail);
    }
    // A built-in check expected to fail fails as expected when one of its column checks
    // fails; those of its checks that pass are plain passes then.
    for (std::size_t k = 0; k < test.checks.size(); ++k) {
        const Check& c = test.checks[k];
        if (c.group < 0 || c.expected_failure.empty() || !raw[k]) continue;
        bool group_failed = false;
        for (std::size_t j = 0; j < test.checks.size(); ++j)
            group_failed = group_failed || (test.checks[j].group == c.group && !raw[j]);
        if (!group_failed) continue;
        out[k].passed = true;
        out[k].detail = raw_detail[k];
    }
    return out;
}

std::vector<Curve> reference_curves(const TestFile& test, const RunResult& result, const PlotPairs& pairs) {
    std::vector<Curve> curves;
    std::vector<double> time = column(result, "time");
    const std::vector<std::string> columns = with_derived(result.columns);
    std::vector<std::vector<double>> table;
    for (const std::string& name : columns) table.push_back(column(result, name));
    bool one_x = true;
    for (const auto& p : pairs) one_x = one_x && p.second == pairs[0].second;
    for (const Check& c : test.checks) {
        for (const auto& [y, xname] : pairs) {
            if (y != c.column) continue;
            Curve curve;
            curve.reference = true;
            curve.label = c.reference.empty() ? c.expression_text + " (expression)"
                                              : c.reference_column + " (" + c.reference + ")";
            if (!one_x) curve.label += " against " + xname;
            std::vector<double> x = column(result, xname);
            std::vector<double> row(columns.size());
            for (std::size_t k = 0; k < time.size() && k < x.size(); ++k) {
                bool inside;  // outside the reference's times the curve has a gap (NaN)
                const double want = expected_at(c, table, time, k, row, inside);
                curve.x.push_back(x[k]);
                curve.y.push_back(want);
            }
            curves.push_back(curve);
        }
    }
    return curves;
}

}  // namespace zelhost::mat
