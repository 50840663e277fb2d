// The law scheme: a material point driven along imposed strains and stresses, one stress
// update per step, Newton iterations on the strain increments of the components with
// imposed stress, substeps when Newton fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "mat/diagnostics.hpp"
#include "mat/expression.hpp"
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

// With a failure model coupled, each accepted step is followed by the model's call on the
// same point: its stresses are the law's, what it clears goes back into the law's stress,
// and the law is skipped once the activity factor reaches 0. On a shell with layers, each
// layer is a material point of its own under the same strain, and the model is called
// once per layer.
class LawScheme : public Scheme {
public:
    explicit LawScheme(const RunSetup& setup) : setup_(setup), what_("law " + std::to_string(setup.law)) {
        const int layers = setup.coupled ? setup.failure.layers : 1;
        for (int l = 0; l < layers; ++l) {
            points_.push_back(std::make_unique<MaterialPoint>(*setup.family, setup.law, setup.density, setup.state));
            if (setup.watch_declared_state) points_.back()->watch_declared_state();
        }
        law_columns_ = csv_columns(points_[0]->state_names());
        columns_ = law_columns_;
        entry_ = points_[0]->entry_point();
        slot_ = points_[0]->slot();
        if (setup.coupled) {
            failure_ = std::make_unique<FailurePoint>(setup.failure);
            for (const std::string& c : FailurePoint::columns(setup.failure)) columns_.push_back(c);
            if (layers > 1)
                for (int l = 1; l <= layers; ++l)
                    for (int c : points_[0]->components())
                        columns_.push_back(std::string("sig_") + component_names[c] + "_" + std::to_string(l));
            // Checked when the test file was read.
            std::string error;
            auto parse = [&](const std::vector<std::string>& texts) {
                std::vector<std::shared_ptr<Expression>> e;
                for (int l = 0; l < layers; ++l)
                    e.push_back(Expression::parse(texts[texts.size() == 1 ? 0 : static_cast<std::size_t>(l)],
                                                  law_columns_, error));
                return e;
            };
            plastic_strain_ = parse(setup.failure.plastic_strain);
            for (const auto& [position, texts] : setup.failure.arguments) arguments_.emplace_back(position, parse(texts));
        }
    }

    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        ReaderResult r = points_[0]->read(s, setup_.si_text);
        trace << r.printed.trace << r.buffer_note;
        listing = r.printed.listing;
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->take_parameters(*points_[0]);
        Failure read = reader_failure(r);
        if (read.exit_code != 0 || !failure_) return read;
        ReaderResult f = failure_->read(s);
        trace << f.printed.trace;
        listing += f.printed.listing;
        return reader_failure(f);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    int start() override {
        if (!setup_.has_start) return 1;
        // A replay: the blocks it names over the blocks as the reader left them.
        points_[0]->overlay(setup_.start.point);
        for (std::size_t l = 1; l < points_.size() && l - 1 < setup_.start.layers.size(); ++l)
            points_[l]->overlay(setup_.start.layers[l - 1]);
        if (failure_) failure_->overlay(setup_.start.failure);
        strain_ = setup_.start.strain;
        time_ = setup_.start.time;
        return setup_.start.step;
    }

    void save(State& into) const override {
        into.time = time_;
        into.strain = strain_;
        points_[0]->save(into.point);
        into.layers.resize(points_.size() - 1);
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->save(into.layers[l - 1]);
        if (failure_) failure_->save(into.failure);
    }

    Failure step(RunContext& context, int number, const Step& step, const State& at) override {
        if (failure_ && failure_->activity() == 0) {
            // A deleted element: the law is no longer called; the strains follow the loading.
            for (std::size_t c = 0; c < 6; ++c)
                if (step.control[c] == Control::strain) strain_[c] += step.value[c];
            number_ = number;
            time_ = step.time;
            return {};
        }
        saw_stress(committed_stress());
        // Substeps: a fraction of the step at a time, halved when Newton fails.
        double done = 0, fraction = 1;
        Six stress_start = committed_stress();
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
            for (auto& p : points_) p->set_total_strain(strain_);
            // The first substep starts from the step's start, which `at` holds already.
            const bool first = done == 0 && fraction == 1;
            if (!first) save_points(substep_base_);
            const State& base = first ? at : substep_base_;
            fresh_ = true;
            Six deps = last_deps_;
            for (double& d : deps) d *= fraction;
            Failure failure;
            bool newton_failed = false;
            if (solve_step(context, base, sub, deps, number, failure, newton_failed)) {
                for (auto& p : points_) p->commit();
                saw_stress(committed_stress());
                for (std::size_t c = 0; c < 6; ++c) strain_[c] += deps[c];
                last_deps_ = deps;
                for (double& d : last_deps_) d /= fraction;
                done += fraction;
                continue;
            }
            restore_points(base);
            if (!newton_failed) return failure;
            // A minimum of 0 or below still ends: no substep is cut finer than 2^-40.
            if (fraction / 2 < std::max(setup_.newton.min_substep, 0x1p-40)) {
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
        return failure_ ? evaluate_failure(context, number, step.time) : Failure{};
    }

    void row(std::vector<double>& values) const override {
        law_row(values, -1);
        if (!failure_) return;
        failure_->values(values);
        if (points_.size() > 1)
            for (const auto& p : points_) {
                Six s = p->committed_stress();
                for (int c : p->components()) values.push_back(s[static_cast<std::size_t>(c)]);
            }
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
            << toml_number(setup_.density) << "\nsi = " << si_lines(setup_.si_text) << "\nstate = [";
        for (std::size_t k = 0; k < setup_.state.size(); ++k) {
            const StateColumn& c = setup_.state[k];
            out << (k ? ", " : "") << "\"" << (c.record ? "V" : "") << c.argument << ":" << c.count << "\"";
        }
        out << "]\n\n[newton]\ntolerance = " << toml_number(setup_.newton.tolerance)
            << "\niterations = " << setup_.newton.iterations << "\nmin_substep = " << toml_number(setup_.newton.min_substep)
            << "\n";
        if (failure_) out << "\n" << failure_table(setup_.failure, true);
        out << "\n[replay]\nstep = " << start.step << "\ntime = " << toml_number(start.time)
            << "\nstrain = " << toml_array(start.strain.data(), 6) << points_[0]->replay_tables(start.point);
        for (std::size_t l = 1; l < points_.size(); ++l)
            out << "\n[replay.layer" << l + 1 << "]"
                << points_[l]->replay_tables(start.layers[l - 1], "replay.layer" + std::to_string(l + 1));
        if (failure_) out << failure_->replay_tables(start.failure);
        out << "\n[loading]\ntimes = [" << toml_number(start.time) << ", " << toml_number(step.time) << "]\nsteps = 1\n";
        for (std::size_t c = 0; c < 6; ++c) {
            if (step.control[c] == Control::stress)
                out << component_names[c] << " = { stress = [" << toml_number(start_stress(start)[c]) << ", "
                    << toml_number(step.value[c]) << "] }\n";
            else
                out << component_names[c] << " = { strain = [0.0, " << toml_number(step.value[c]) << "] }\n";
        }
        return out.str();
    }

    std::string reader_entry() const override { return points_[0]->reader_entry(); }
    std::string reader_slot() const override { return points_[0]->reader_slot(); }

private:
    // The element's stresses: the mean over the layers.
    Six committed_stress() const {
        if (points_.size() == 1) return points_[0]->committed_stress();
        Six mean{};
        for (const auto& p : points_) {
            Six s = p->committed_stress();
            for (std::size_t c = 0; c < 6; ++c) mean[c] += s[c] / static_cast<double>(points_.size());
        }
        return mean;
    }
    Six new_stress() const {
        if (points_.size() == 1) return points_[0]->new_stress();
        Six mean{};
        for (const auto& p : points_) {
            Six s = p->new_stress();
            for (std::size_t c = 0; c < 6; ++c) mean[c] += s[c] / static_cast<double>(points_.size());
        }
        return mean;
    }
    Six start_stress(const State& start) const {
        if (points_.size() == 1) return start.point.stress;
        Six mean = start.point.stress;
        for (const auto& l : start.layers)
            for (std::size_t c = 0; c < 6; ++c) mean[c] += l.stress[c];
        for (double& v : mean) v /= static_cast<double>(points_.size());
        return mean;
    }

    // The law's columns: of the element (layer < 0: the mean stress, layer 1's state), or
    // of one layer.
    void law_row(std::vector<double>& values, int layer) const {
        const MaterialPoint& p = *points_[layer < 0 ? 0 : static_cast<std::size_t>(layer)];
        values.push_back(number_);
        values.insert(values.end(), strain_.begin(), strain_.end());
        Six stress = layer < 0 ? committed_stress() : p.committed_stress();
        values.insert(values.end(), stress.begin(), stress.end());
        values.push_back(p.sound_speed());
        values.push_back(time_);
        p.state_values(values);
    }

    Failure evaluate_failure(RunContext& context, int number, double time) {
        std::vector<double> row;
        Failure failure;
        auto inputs = [&](int l) {
            row.clear();
            law_row(row, l);
            MaterialPoint& p = *points_[static_cast<std::size_t>(l)];
            Six stress = p.committed_stress();
            for (int c : failure_->components()) failure_->stress(c, l)[0] = stress[static_cast<std::size_t>(c)];
            failure_->plastic_strain(l)[0] = plastic_strain_[static_cast<std::size_t>(l)]->value(row);
            for (const auto& [position, e] : arguments_)
                failure_->argument(position, l)[0] = e[static_cast<std::size_t>(l)]->value(row);
        };
        if (!failure_->evaluate(context, number, time, inputs, failure)) return failure;
        // What the model cleared goes back into the law's stress.
        for (std::size_t l = 0; l < points_.size(); ++l) {
            Six stress = points_[l]->committed_stress();
            for (int c : failure_->components())
                stress[static_cast<std::size_t>(c)] = failure_->stress(c, static_cast<int>(l))[0];
            points_[l]->set_committed_stress(stress);
        }
        return {};
    }

    void save_points(State& into) const {
        points_[0]->save(into.point);
        into.layers.resize(points_.size() - 1);
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->save(into.layers[l - 1]);
    }
    void restore_points(const State& from) {
        points_[0]->restore(from.point);
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->restore(from.layers[l - 1]);
    }

    // One call of the law from `base` with these increments, on every layer.
    bool call(RunContext& context, const State& base, const Six& deps, double time, double dt, int step,
              int iteration, Failure& failure) {
        // A point just saved into `base` is `base` already.
        if (!fresh_) restore_points(base);
        fresh_ = false;
        for (auto& p : points_)
            if (!context.call([&] { p->update(context.session, deps, time, dt, step); },
                              {entry_.c_str(), &slot_, &what_, step, time, iteration}, p->outputs(), p->group(),
                              failure))
                return false;
        return true;
    }

    // One (sub)step from `base`: strain increments of the strain components, stress
    // targets of the stress components. On success the points hold the result and `deps`
    // the increments found.
    bool solve_step(RunContext& context, const State& base, const Step& step, Six& deps, int number_of_step,
                    Failure& failure, bool& newton_failed) {
        newton_failed = false;
        std::vector<std::size_t> unknown;
        for (int c : points_[0]->components())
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
            Six sigma = new_stress();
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
                Six moved = new_stress();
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
    std::vector<std::unique_ptr<MaterialPoint>> points_;  // one per layer
    std::unique_ptr<FailurePoint> failure_;
    std::vector<std::shared_ptr<Expression>> plastic_strain_;  // per layer
    std::vector<std::pair<int, std::vector<std::shared_ptr<Expression>>>> arguments_;
    std::vector<std::string> law_columns_, columns_;
    std::string entry_, slot_, what_;
    State substep_base_;
    Six strain_{}, last_deps_{};
    double time_ = 0;
    int number_ = 0;
    bool fresh_ = false;  // the points hold the state just saved
    bool stress_never_moved_ = true;
};

}  // namespace

std::unique_ptr<Scheme> make_law_scheme(const RunSetup& setup) { return std::make_unique<LawScheme>(setup); }

}  // namespace zelhost::mat
