// The law scheme: a material point driven along imposed strains and stresses, one stress
// update per step, Newton iterations on the strain increments of the components with
// imposed stress, substeps when Newton fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "mat/diagnostics.hpp"
#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

namespace zelhost::mat {
namespace {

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

class LawScheme : public Scheme {
public:
    explicit LawScheme(const RunSetup& setup)
        : setup_(setup), point_(*setup.family, setup.law, setup.density, setup.state),
          columns_(csv_columns(point_.state_names())), entry_(point_.entry_point()), slot_(point_.slot()),
          what_("law " + std::to_string(setup.law)) {}

    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        ReaderResult r = point_.read(s, setup_.si_text);
        trace << r.printed.trace << r.buffer_note;
        listing = r.printed.listing;
        return reader_failure(r);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    int start() override {
        if (!setup_.has_start) return 1;
        // A replay: the blocks it names over the blocks as the reader left them.
        point_.overlay(setup_.start.point);
        strain_ = setup_.start.strain;
        time_ = setup_.start.time;
        return setup_.start.step;
    }

    void save(State& into) const override {
        into.time = time_;
        into.strain = strain_;
        point_.save(into.point);
    }

    Failure step(RunContext& context, int number, const Step& step, const State& at) override {
        saw_stress(point_.committed_stress());
        // Substeps: a fraction of the step at a time, halved when Newton fails.
        double done = 0, fraction = 1;
        Six stress_start = point_.committed_stress();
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
            point_.set_total_strain(strain_);
            // The first substep starts from the step's start, which `at` holds already.
            const bool first = done == 0 && fraction == 1;
            if (!first) point_.save(substep_base_);
            const MaterialPoint::Snapshot& base = first ? at.point : substep_base_;
            fresh_ = true;
            Six deps = last_deps_;
            for (double& d : deps) d *= fraction;
            Failure failure;
            bool newton_failed = false;
            if (solve_step(context, base, sub, deps, number, failure, newton_failed)) {
                point_.commit();
                saw_stress(point_.committed_stress());
                for (std::size_t c = 0; c < 6; ++c) strain_[c] += deps[c];
                last_deps_ = deps;
                for (double& d : last_deps_) d /= fraction;
                done += fraction;
                continue;
            }
            point_.restore(base);
            if (!newton_failed) return failure;
            if (fraction / 2 < setup_.newton.min_substep) {
                failure.message = "step " + std::to_string(number) + ", time " + number_text(step.time) + ": " +
                                  failure.message + " at the minimum substep 1/" +
                                  std::to_string(static_cast<long>(std::lround(1 / fraction)));
                return failure;
            }
            fraction /= 2;
            context.log << "zelhost: step " << number << ", time " << step.time << ": " << failure.message
                        << "; cutting to substep 1/" << std::lround(1 / fraction) << "\n";
        }
        number_ = number;
        time_ = step.time;
        return {};
    }

    void row(std::vector<double>& values) const override {
        values.push_back(number_);
        values.insert(values.end(), strain_.begin(), strain_.end());
        Six stress = point_.committed_stress();
        values.insert(values.end(), stress.begin(), stress.end());
        values.push_back(point_.sound_speed());
        values.push_back(time_);
        point_.state_values(values);
    }

    std::string replay(const State& start, const Step& step) const override {
        std::ostringstream out;
        out << "# zelhost mat replay: the state at the start of step " << start.step << " and that step alone.\n"
            << "# Run it with: zelhost mat --replay FILE\n"
            << "title = "
            << toml_string((setup_.title.empty() ? "" : setup_.title + ", ") + "replay of step " +
                           std::to_string(start.step))
            << "\n"
            << "family = " << toml_string(setup_.family->name) << "\nlaw = " << setup_.law << "\ndensity = "
            << toml_number(setup_.density) << "\nsi = [";
        std::istringstream lines(setup_.si_text);
        bool first = true;
        for (std::string line; std::getline(lines, line); first = false) out << (first ? "" : ", ") << toml_string(line);
        out << "]\nstate = [";
        for (std::size_t k = 0; k < setup_.state.size(); ++k) {
            const StateColumn& c = setup_.state[k];
            out << (k ? ", " : "") << "\"" << (c.record ? "V" : "") << c.argument << ":" << c.count << "\"";
        }
        out << "]\n\n[newton]\ntolerance = " << toml_number(setup_.newton.tolerance)
            << "\niterations = " << setup_.newton.iterations << "\nmin_substep = " << toml_number(setup_.newton.min_substep)
            << "\n\n[replay]\nstep = " << start.step << "\ntime = " << toml_number(start.time)
            << "\nstrain = " << toml_array(start.strain.data(), 6) << point_.replay_tables(start.point);
        out << "\n[loading]\ntimes = [" << toml_number(start.time) << ", " << toml_number(step.time) << "]\nsteps = 1\n";
        for (std::size_t c = 0; c < 6; ++c) {
            if (step.control[c] == Control::stress)
                out << component_names[c] << " = { stress = [" << toml_number(start.point.stress[c]) << ", "
                    << toml_number(step.value[c]) << "] }\n";
            else
                out << component_names[c] << " = { strain = [0.0, " << toml_number(step.value[c]) << "] }\n";
        }
        return out.str();
    }

    std::string reader_entry() const override { return point_.reader_entry(); }
    std::string reader_slot() const override { return point_.reader_slot(); }

private:
    // One call of the law from `base` with these increments.
    bool call(RunContext& context, const MaterialPoint::Snapshot& base, const Six& deps, double time, double dt,
              int step, int iteration, Failure& failure) {
        // A point just saved into `base` is `base` already.
        if (!fresh_) point_.restore(base);
        fresh_ = false;
        return context.call([&] { point_.update(context.session, deps, time, dt, step); },
                            {entry_.c_str(), &slot_, &what_, step, time, iteration}, point_.outputs(), point_.group(),
                            failure);
    }

    // One (sub)step from `base`: strain increments of the strain components, stress
    // targets of the stress components. On success the point holds the result and `deps`
    // the increments found.
    bool solve_step(RunContext& context, const MaterialPoint::Snapshot& base, const Step& step, Six& deps,
                    int number_of_step, Failure& failure, bool& newton_failed) {
        newton_failed = false;
        std::vector<std::size_t> unknown;
        for (int c : point_.components())
            if (step.control[static_cast<std::size_t>(c)] == Control::stress) unknown.push_back(static_cast<std::size_t>(c));
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) deps[c] = step.value[c];
        if (unknown.empty()) return call(context, base, deps, step.time, step.timestep, number_of_step, 0, failure);
        double scale = 0;
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) scale = std::max(scale, std::fabs(step.value[c]));
        for (std::size_t c : unknown) scale = std::max(scale, std::fabs(deps[c]));
        if (scale == 0) scale = 1e-6;
        std::size_t m = unknown.size();
        double residual = 0;
        std::size_t worst = 0;
        for (int iteration = 0; iteration < setup_.newton.iterations; ++iteration) {
            if (!call(context, base, deps, step.time, step.timestep, number_of_step, iteration, failure)) return false;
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
                if (!call(context, base, probe, step.time, step.timestep, number_of_step, iteration, failure))
                    return false;
                Six moved = point_.new_stress();
                for (std::size_t i = 0; i < m; ++i) jacobian[i][j] = (moved[unknown[i]] - sigma[unknown[i]]) / h;
            }
            // A law whose stress answers no strain at all cannot meet imposed stresses.
            bool all_zero = true;
            for (const auto& row : jacobian)
                for (double v : row) all_zero = all_zero && v == 0;
            if (all_zero && iteration == 0 && stress_never_moved_) {
                failure.exit_code = exit_usage;
                failure.message = (setup_.loading_origin.empty() ? "" : setup_.loading_origin + ": ") +
                                  "impossible control: the loading imposes stresses, but the law's stress does not "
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
                          " iterations (largest residual " + number_text(residual) + " in sig_" +
                          component_names[worst] + ")";
        return false;
    }

    void saw_stress(const Six& s) {
        for (double v : s)
            if (v != 0) stress_never_moved_ = false;
    }

    const RunSetup& setup_;
    MaterialPoint point_;
    std::vector<std::string> columns_;
    std::string entry_, slot_, what_;
    MaterialPoint::Snapshot substep_base_;
    Six strain_{}, last_deps_{};
    double time_ = 0;
    int number_ = 0;
    bool fresh_ = false;  // the point holds the snapshot just saved
    bool stress_never_moved_ = true;
};

}  // namespace

std::unique_ptr<Scheme> make_law_scheme(const RunSetup& setup) { return std::make_unique<LawScheme>(setup); }

}  // namespace zelhost::mat
