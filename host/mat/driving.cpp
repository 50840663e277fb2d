#include "mat/driving.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mat/diagnostics.hpp"
#include "mat/output.hpp"
#include "zelhost/capture.hpp"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace zelhost::mat {
namespace {

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Solves a x = b in place by Gaussian elimination with partial pivoting; false if singular.
bool solve(std::vector<std::vector<double>> a, std::vector<double>& b) {
    std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (a[pivot][col] == 0 || !std::isfinite(a[pivot][col])) return false;
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (std::size_t r = col + 1; r < n; ++r) {
            double f = a[r][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k) a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t r = n; r-- > 0;) {
        for (std::size_t k = r + 1; k < n; ++k) b[r] -= a[r][k] * b[k];
        b[r] /= a[r][r];
    }
    return true;
}

struct Failure {
    int exit_code = 0;
    std::string message;
};

class Driver {
public:
    Driver(const Session& s, const RunSetup& setup, MaterialPoint& point, RunCapture& capture, std::ostream& trace,
           std::ostream& log)
        : s_(s), setup_(setup), point_(point), capture_(capture), trace_(trace), log_(log) {}

    // One call of the law from `base` with these increments; a failure if the call
    // stopped, or left a value that is not finite.
    bool call(const MaterialPoint::Snapshot& base, const Six& deps, double time, double dt, int step, int iteration,
              Failure& failure) {
        // A point just saved into `base` is `base` already.
        if (!fresh_) point_.restore(base);
        fresh_ = false;
        CallContext& c = current_call();
        c.entry = entry_name_.c_str();
        c.step = step;
        c.time = time;
        c.iteration = iteration;
        {
            FloatingPointTraps traps(setup_.fpe);
            point_.update(s_, deps, time, dt, step);
        }
        c.entry = nullptr;
        std::string printed = capture_.take();
        trace_ << printed;
        if (!Services::instance().stop_codes().empty()) {
            trace_.flush();  // the process ends in stop_if_asked, without unwinding
            write_pending_replay();
            capture_.finish();  // the run ends in stop_if_asked, which shows what the call printed
            s_.stop_if_asked(entry_name_ + " law " + std::to_string(setup_.law) + " at step " + std::to_string(step),
                             printed);
        }
        std::string bad = first_non_finite(point_.outputs());
        if (!bad.empty()) {
            failure.exit_code = exit_non_finite;
            failure.message = entry_name_ + " (slot " + point_.slot() + ") returned a non-finite value at step " +
                              std::to_string(step) + ", time " + number_text(time) + ", iteration " +
                              std::to_string(iteration) + ": " + bad;
            return false;
        }
        return true;
    }

    // One (sub)step from `base`: strain increments of the strain components, stress
    // targets of the stress components. On success the point holds the result and `deps`
    // the increments found.
    bool solve_step(const MaterialPoint::Snapshot& base, const Step& step, Six& deps, int number_of_step,
                    Failure& failure, bool& newton_failed) {
        newton_failed = false;
        std::vector<std::size_t> unknown;
        for (int c : point_.components())
            if (step.control[static_cast<std::size_t>(c)] == Control::stress) unknown.push_back(static_cast<std::size_t>(c));
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) deps[c] = step.value[c];
        if (unknown.empty()) return call(base, deps, step.time, step.timestep, number_of_step, 0, failure);
        double scale = 0;
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) scale = std::max(scale, std::fabs(step.value[c]));
        for (std::size_t c : unknown) scale = std::max(scale, std::fabs(deps[c]));
        if (scale == 0) scale = 1e-6;
        std::size_t m = unknown.size();
        double residual = 0;
        std::size_t worst = 0;
        for (int iteration = 0; iteration < setup_.newton.iterations; ++iteration) {
            if (!call(base, deps, step.time, step.timestep, number_of_step, iteration, failure)) return false;
            Six sigma = point_.new_stress();
            std::vector<double> r(m);
            double size = 1;
            residual = 0;
            for (std::size_t i = 0; i < m; ++i) {
                r[i] = sigma[unknown[i]] - step.value[unknown[i]];
                size = std::max({size, std::fabs(sigma[unknown[i]]), std::fabs(step.value[unknown[i]])});
                if (std::fabs(r[i]) >= residual) residual = std::fabs(r[i]), worst = unknown[i];
            }
            if (residual <= setup_.newton.tolerance * size) return true;
            // The laws give no tangent: a forward-difference Jacobian.
            std::vector<std::vector<double>> jacobian(m, std::vector<double>(m));
            for (std::size_t j = 0; j < m; ++j) {
                Six probe = deps;
                double h = 1e-7 * std::max(scale, std::fabs(deps[unknown[j]]));
                probe[unknown[j]] += h;
                if (!call(base, probe, step.time, step.timestep, number_of_step, iteration, failure)) return false;
                Six moved = point_.new_stress();
                for (std::size_t i = 0; i < m; ++i) jacobian[i][j] = (moved[unknown[i]] - sigma[unknown[i]]) / h;
            }
            // A law whose stress answers no strain at all cannot meet imposed stresses.
            bool all_zero = true;
            for (const auto& row : jacobian)
                for (double v : row) all_zero = all_zero && v == 0;
            if (all_zero && iteration == 0 && stress_never_moved_) {
                failure.exit_code = exit_usage;
                failure.message = "impossible control: the loading imposes stresses, but the law's stress does not "
                                  "respond to strain (step " + std::to_string(number_of_step) + ")";
                return false;
            }
            std::vector<double> du(r);
            if (!solve(jacobian, du)) break;
            for (std::size_t i = 0; i < m; ++i) deps[unknown[i]] -= du[i];
        }
        newton_failed = true;
        failure.exit_code = exit_no_convergence;
        failure.message = "Newton did not converge in " + std::to_string(setup_.newton.iterations) +
                          " iterations (largest residual " + number_text(residual) + " in sig_" + component_names[worst] + ")";
        return false;
    }

    void saw_stress(const Six& s) {
        for (double v : s)
            if (v != 0) stress_never_moved_ = false;
    }

    std::string entry_name_;
    bool stress_never_moved_ = true;
    bool fresh_ = false;  // the point holds the snapshot just saved

private:
    const Session& s_;
    const RunSetup& setup_;
    MaterialPoint& point_;
    RunCapture& capture_;
    std::ostream& trace_;
    std::ostream& log_;
};

}  // namespace

RunResult drive(const Session& s, const RunSetup& setup, std::ostream& trace, std::ostream& log,
                const std::string& replay_path, const ReplayWriter& replay) {
    RunResult result;
    MaterialPoint point(setup.family, setup.law, setup.density, setup.state);
    for (const Step& step : setup.loading.steps)
        for (std::size_t c = 0; c < 6; ++c) {
            bool held = std::find(point.components().begin(), point.components().end(), static_cast<int>(c)) !=
                        point.components().end();
            if (!held && step.value[c] != 0) {  // zz stress 0 on a shell is its plane stress
                result.exit_code = exit_usage;
                result.message = (setup.loading_origin.empty() ? "" : setup.loading_origin + ": ") + "the " +
                                 family_name(setup.family) + " argument list holds no " +
                                 component_names[c] + " component, yet the loading imposes it";
                return result;
            }
        }
    for (const StateColumn& c : setup.state) {
        std::string why = state_error(setup.family, c);
        if (!why.empty()) {
            result.exit_code = exit_usage;
            result.message = why;
            return result;
        }
    }
    // What the crash report needs, for this run only.
    struct ReportScope {
        ~ReportScope() {
            set_crash_replay(nullptr);
            set_crash_trace(nullptr);
        }
    } report_scope;
    set_crash_trace(&trace);
    CallContext& context = current_call();
    std::string reader = point.reader_entry();
    context.entry = reader.c_str();
    context.slot = point.reader_slot();
    context.step = 0;
    context.time = 0;
    context.iteration = 0;
    Printed read = point.read(s, setup.si_text);
    context.entry = nullptr;
    trace << read.trace << point.reader_buffer_note();
    result.listing = read.listing;
    result.state_names = point.state_names();

    Start at;  // the start of the step in progress, for the replay file
    at.step = 1;
    if (setup.has_start) {
        // A replay: the blocks it names over the blocks as the reader left them.
        at.step = setup.start.step;
        at.time = setup.start.time;
        at.strain = setup.start.strain;
        point.overlay(setup.start.point);
    }
    const int first_step = at.step;
    Six strain = at.strain;
    double time = at.time;
    Six last_deps{};
    const Step* current = nullptr;
    // The replay is formatted only when a run fails: from the state kept in `at`.
    current_call().replay_path = replay_path;
    current_call().slot = point.slot();
    if (replay) set_crash_replay([&] { return current ? replay(setup, at, *current) : std::string(); });
    auto fail = [&](int code, const std::string& message, const Step& step) {
        result.exit_code = code;
        result.message = code == exit_usage && !setup.loading_origin.empty() ? setup.loading_origin + ": " + message
                                                                            : message;
        if (code != exit_usage && replay) {
            std::ofstream(replay_path) << replay(setup, at, step);
            result.replay_file = replay_path;
        }
        return result;
    };
    // One capture of standard output for every stress update of the run.
    RunCapture capture;
    Driver driver(s, setup, point, capture, trace, log);
    driver.entry_name_ = point.entry_point();
    driver.saw_stress(point.committed_stress());
    int number = first_step;
    const std::size_t total = setup.loading.steps.size();
    const bool progress = isatty(2) != 0 && total >= 1000;
    MaterialPoint::Snapshot substep_base;
    for (const Step& step : setup.loading.steps) {
        if (progress && (number - first_step + 1) % static_cast<int>(total / 100) == 0)
            std::fprintf(stderr, "\rstep %d of %zu", number - first_step + 1, total);
        at.step = number;
        at.time = time;
        at.strain = strain;
        point.save(at.point);
        current = &step;
        // Substeps: a fraction of the step at a time, halved when Newton fails.
        double done = 0, fraction = 1;
        Six stress_start = point.committed_stress();
        while (done < 1) {
            fraction = std::min(fraction, 1 - done);
            Step sub = step;
            sub.timestep = step.timestep * fraction;
            sub.time = done + fraction >= 1 ? step.time : step.time - step.timestep * (1 - done - fraction);
            for (std::size_t c = 0; c < 6; ++c) {
                if (step.control[c] == Control::strain)
                    sub.value[c] = step.value[c] * fraction;
                else if (done + fraction < 1)
                    sub.value[c] = stress_start[c] + (step.value[c] - stress_start[c]) * (done + fraction);
            }
            point.set_total_strain(strain);
            // The first substep starts from the step's start, which `at` holds already.
            const bool first = done == 0 && fraction == 1;
            if (!first) point.save(substep_base);
            const MaterialPoint::Snapshot& base = first ? at.point : substep_base;
            driver.fresh_ = true;
            Six deps = last_deps;
            for (double& d : deps) d *= fraction;
            Failure failure;
            bool newton_failed = false;
            if (driver.solve_step(base, sub, deps, number, failure, newton_failed)) {
                point.commit();
                driver.saw_stress(point.committed_stress());
                for (std::size_t c = 0; c < 6; ++c) strain[c] += deps[c];
                last_deps = deps;
                for (double& d : last_deps) d /= fraction;
                done += fraction;
                continue;
            }
            point.restore(base);
            if (!newton_failed) return fail(failure.exit_code, failure.message, step);
            if (fraction / 2 < setup.newton.min_substep) {
                std::string message = "step " + std::to_string(number) + ", time " + number_text(step.time) +
                                      ": " + failure.message + " at the minimum substep 1/" +
                                      std::to_string(static_cast<long>(std::lround(1 / fraction)));
                return fail(exit_no_convergence, message, step);
            }
            fraction /= 2;
            log << "zelhost: step " << number << ", time " << step.time << ": " << failure.message
                << "; cutting to substep 1/" << std::lround(1 / fraction) << "\n";
        }
        time = step.time;
        result.rows.push_back({number, time, strain, point.committed_stress(), point.sound_speed(), point.state_values()});
        ++number;
    }
    if (progress) std::fprintf(stderr, "\n");
    return result;
}

}  // namespace zelhost::mat
