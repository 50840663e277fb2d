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
#include "mat/newton.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

namespace zelhost::mat {
namespace {

// With a failure model coupled, each accepted step is followed by the model's call on the
// same point: its stresses are the law's, what it clears goes back into the law's stress,
// and the law is skipped once the activity factor reaches 0. On a shell with layers, each
// layer is a material point of its own under the same strain, and the model is called
// once per layer.
class LawScheme : public Scheme {
public:
    explicit LawScheme(const RunSetup& setup) : setup_(setup), what_("law " + std::to_string(setup.law)) {
        // Without a coupled failure model there is a single point, and the layer count of the
        // failure setup is not looked at.
        const int layers = setup.coupled ? setup.failure.layers : 1;
        for (int l = 0; l < layers; ++l) {
            points_.push_back(std::make_unique<MaterialPoint>(*setup.family, setup.law, setup.density, setup.state));
            if (setup.watch_declared_state) points_.back()->watch_declared_state();
        }
        std::vector<std::string> names = points_[0]->state_names();
        // External variables (argN histories): their values, after the state.
        for (const std::string& input : setup.loading.inputs) {
            names.push_back(input);
            // The name carries the argument number after its first three characters: "arg12" gives
            // 12.
            external_.push_back(std::stoi(input.substr(3)));
        }
        external_now_ = setup.loading.inputs_start;
        // Start values that were not given become 0, so external_now_ has one entry per external
        // variable before the first row is written.
        external_now_.resize(external_.size());
        external_start_ = external_now_;
        law_columns_ = csv_columns(names);
        // Two lists are kept. The expressions below are parsed against the law's columns alone and
        // later evaluated on a row from law_row(), so that function must push its values in just
        // this order. columns_ goes on with the failure model's columns.
        columns_ = law_columns_;
        entry_ = points_[0]->entry_point();
        slot_ = points_[0]->slot();
        if (setup.coupled) {
            failure_ = std::make_unique<FailurePoint>(setup.failure);
            for (const std::string& c : FailurePoint::columns(setup.failure)) columns_.push_back(c);
            // Layer by layer, then component by component, numbered from 1. row() pushes the layer
            // stresses in the same nesting, and a change to one needs the other.
            if (layers > 1)
                for (int l = 1; l <= layers; ++l)
                    for (int c : points_[0]->components())
                        columns_.push_back(std::string("sig_") + component_names[c] + "_" + std::to_string(l));
            // Checked when the test file was read.
            std::string error;
            auto parse = [&](const std::vector<std::string>& texts) {
                std::vector<std::shared_ptr<Expression>> e;
                // A single text serves all layers; otherwise layer l takes text l. The result has
                // one expression per layer in both cases, so later code can index by layer.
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
        // The reader is called for the first layer alone; the others copy its parameters. Trace
        // and listing are filled before the result is judged, so what was printed reaches the
        // caller on a failure too. The failure model's reader runs after the law's has passed.
        ReaderResult r = points_[0]->read(s, setup_.si_text);
        trace << r.printed.trace << r.buffer_note;
        listing = r.printed.listing;
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->take_parameters(*points_[0]);
        Failure read = reader_failure(r);
        if (read.exit_code != exit_passed || !failure_) return read;
        ReaderResult f = failure_->read(s);
        trace << f.printed.trace;
        listing += f.printed.listing;
        return reader_failure(f);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    // Returns the number of the first step to run: 1 for a test, or the recorded step for a
    // replay. For a replay of step 12 the mark is set to 11, the last step done.
    int start() override {
        if (!setup_.has_start) {
            set_initial();
            return 1;
        }
        mark_.number = setup_.start.step - 1;
        // A replay: the blocks it names over the blocks as the reader left them.
        points_[0]->overlay(setup_.start.point);
        // The first layer is stored apart, so layers[0] belongs to the second point. Extra layers
        // in the replay are ignored, and points without an entry stay as the reader left them.
        for (std::size_t l = 1; l < points_.size() && l - 1 < setup_.start.layers.size(); ++l)
            points_[l]->overlay(setup_.start.layers[l - 1]);
        if (failure_) failure_->overlay(setup_.start.failure);
        strain_ = setup_.start.strain;
        mark_.time = setup_.start.time;
        return setup_.start.step;
    }

    void save(State& into) const override {
        into.time = mark_.time;
        into.strain = strain_;
        into.inputs = external_now_;
        points_[0]->save(into.point);
        into.layers.resize(points_.size() - 1);
        for (std::size_t l = 1; l < points_.size(); ++l) points_[l]->save(into.layers[l - 1]);
        if (failure_) failure_->save(into.failure);
    }

    // Expects `at` to be the state the points hold on entry, because the first attempt uses it as
    // its base without restoring it. Returns a default Failure when the whole step is accepted.
    Failure step(RunContext& context, int number, const Step& step, const State& at) override {
        if (failure_ && failure_->activity() == 0) {
            // A deleted element: the law is no longer called; the strains follow the loading.
            for (std::size_t c = 0; c < 6; ++c)
                if (step.control[c] == Control::strain) strain_[c] += step.value[c];
            mark_.end(number, step.time);
            return {};
        }
        // A stress already there, such as an initial one, counts as a sign that the stress is not
        // stuck at zero.
        saw_stress(committed_stress());
        // Substeps: a fraction of the step at a time, halved when Newton fails.
        double done = 0, fraction = 1;
        Six stress_start = committed_stress();
        while (done < 1) {
            // The fraction starts at 1 and is only halved, so the fractions are powers of two,
            // their sums are exact in double, and done reaches exactly 1. If the full step fails
            // and 1/2 succeeds, done goes 0.5, then 1.
            fraction = std::min(fraction, 1 - done);
            Step sub = step;
            sub.timestep = step.timestep * fraction;
            // With step.time 2, timestep 1, done 0.25 and fraction 0.25, the substep ends at 2 - 1
            // * 0.5 = 1.5. The last one takes step.time itself, so no rounding enters.
            sub.time = done + fraction >= 1 ? step.time : step.time - step.timestep * (1 - done - fraction);
            for (std::size_t c = 0; c < 6; ++c) {
                // Strain values are increments and are scaled, while stress values are targets and
                // are interpolated from the step's start. From 100 to 200, with done 0.5 and
                // fraction 0.25, the target is 175. The last substep keeps the copied target
                // unchanged.
                if (step.control[c] == Control::strain)
                    sub.value[c] = step.value[c] * fraction;
                else if (done + fraction < 1)
                    sub.value[c] = stress_start[c] + (step.value[c] - stress_start[c]) * (done + fraction);
            }
            // Snapshots do not hold the total strain, so it is set before the calls of each
            // substep. strain_ grows after a success, which makes this the strain at the substep's
            // start.
            for (auto& p : points_) p->set_total_strain(strain_);
            // The first substep starts from the step's start, which `at` holds already.
            const bool first = done == 0 && fraction == 1;
            // After an accepted substep the points hold a new base, and after a failed one they
            // were restored, so in both cases saving now gives the right start.
            if (!first) save_points(substep_base_);
            const State& base = first ? at : substep_base_;
            // The points equal base at this moment, so the first call can skip its restore. Any
            // change to the points between here and solve_step() would break that.
            fresh_ = true;
            // External variables at the end of the substep, linear over the step.
            external_call_.resize(external_.size());
            // From 10 to 20, with done 0.5 and fraction 0.25, the value is 17.5. step.inputs needs
            // an entry for each external variable.
            for (std::size_t k = 0; k < external_.size(); ++k)
                external_call_[k] = external_start_[k] + (step.inputs[k] - external_start_[k]) * (done + fraction);
            // The first guess is the last accepted increment, kept per full step and scaled here.
            // An increment of 0.001 found at fraction 1/2 is stored as 0.002 and gives a guess of
            // 0.0005 at fraction 1/4.
            Six deps = last_deps_;
            for (double& d : deps) d *= fraction;
            Failure failure;
            bool newton_failed = false;
            if (solve_step(context, base, sub, deps, number, failure, newton_failed)) {
                // The stresses are accepted in all layers before the strain moves on. The fraction
                // is kept, so the rest of the step runs at this size; the next step tries the full
                // size again.
                for (auto& p : points_) p->commit();
                saw_stress(committed_stress());
                for (std::size_t c = 0; c < 6; ++c) strain_[c] += deps[c];
                last_deps_ = deps;
                for (double& d : last_deps_) d /= fraction;
                done += fraction;
                continue;
            }
            // A failed attempt leaves trial values in the blocks, so the points go back to the
            // substep's start before a retry or a return. Substeps accepted earlier in this step
            // stay committed.
            restore_points(base);
            // Halving is tried just when Newton did not converge. A failed call, or a stress that
            // does not respond, ends the step at once.
            if (!newton_failed) return failure;
            // A minimum of 0 or below still ends: no substep is cut finer than 2^-40.
            if (fraction / 2 < std::max(setup_.newton.min_substep, 0x1p-40)) {
                failure.message = "step " + std::to_string(number) + ", time " + number_text(step.time) + ": " +
                                  failure.message + " at the minimum substep 1/" +
                                  std::to_string(std::llround(1 / fraction));
                return failure;
            }
            fraction /= 2;
            context.log << "zelhost: step " << number << ", time " << step.time << ": " << failure.message
                        << "; cutting to substep 1/" << std::llround(1 / fraction) << "\n";
        }
        // The mark and the external values are set before the failure model runs, because its
        // expressions read them through law_row(). The model is called once for the whole step,
        // not per substep.
        mark_.end(number, step.time);
        external_now_ = step.inputs;
        external_start_ = external_now_;
        return failure_ ? evaluate_failure(context, number, step.time) : Failure{};
    }

    // Values go in the order of columns_: the law's columns, the failure model's, then the
    // stresses of each layer if there are several.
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
            << "family = " << toml_string(setup_.family->name) << "\nlaw = " << setup_.law
            << (setup_.slot.empty() ? "" : "\nslot = " + toml_string(setup_.slot)) << "\ndensity = "
            << toml_number(setup_.density) << "\nsi = " << si_lines(setup_.si_text) << "\nstate = [";
        for (std::size_t k = 0; k < setup_.state.size(); ++k) {
            const StateColumn& c = setup_.state[k];
            out << (k ? ", " : "") << toml_string(c.spec());
        }
        // The Newton settings go along because they decide the iterations and the substeps, so the
        // step is repeated under the same rules.
        out << "]\n\n[newton]\ntolerance = " << toml_number(setup_.newton.tolerance)
            << "\niterations = " << setup_.newton.iterations << "\nmin_substep = " << toml_number(setup_.newton.min_substep)
            << "\n";
        if (failure_) out << "\n" << failure_table(setup_.failure, true);
        // The heading comes first because replay_tables() begins with keys that belong to it. The
        // further layers get headings of their own, numbered from 2, as layers[0] is the second
        // layer.
        out << "\n[replay]\nstep = " << start.step << "\ntime = " << toml_number(start.time)
            << "\nstrain = " << toml_array(start.strain.data(), 6) << points_[0]->replay_tables(start.point);
        for (std::size_t l = 1; l < points_.size(); ++l)
            out << "\n[replay.layer" << l + 1 << "]"
                << points_[l]->replay_tables(start.layers[l - 1], "replay.layer" + std::to_string(l + 1));
        if (failure_) out << failure_->replay_tables(start.failure);
        // The loading covers one step, from the saved time to the step's end.
        out << "\n[loading]\ntimes = [" << toml_number(start.time) << ", " << toml_number(step.time) << "]\nsteps = 1\n";
        for (std::size_t k = 0; k < external_.size() && k < start.inputs.size(); ++k)
            out << "arg" << external_[k] << " = [" << toml_number(start.inputs[k]) << ", " << toml_number(step.inputs[k])
                << "]\n";
        // An imposed stress runs from the stress at the start to its target. An imposed strain is
        // an increment, so it runs from 0 to the step's value, on top of the total strain written
        // above.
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
    // The test's initial values, in every layer; the names were checked (initial_error).
    void set_initial() {
        for (const auto& [name, value] : setup_.initial) {
            // A state column may be named like one (eps_p): only sig_xx ... and eps_xx ... are components.
            const int c = name.size() > 4 ? component_index(name.substr(4)) : -1;
            if (c >= 0 && name.rfind("sig_", 0) == 0)
                for (auto& p : points_) {
                    Six s = p->committed_stress();
                    s[static_cast<std::size_t>(c)] = value;
                    p->set_committed_stress(s);
                }
            else if (c >= 0 && name.rfind("eps_", 0) == 0)
                strain_[static_cast<std::size_t>(c)] = value;
            for (const StateColumn& c : setup_.state)
                for (int k = 0; k < c.count; ++k)
                    if (c.name(k) == name)
                        for (auto& p : points_) p->set_state_value(c, k, value);
        }
    }

    // The element's stresses: the mean over the layers.
    Six committed_stress() const {
        if (points_.size() == 1) return points_[0]->committed_stress();
        Six mean{};
        for (const auto& p : points_) {
            Six s = p->committed_stress();
            // This mean is what an imposed stress is compared with, so single layers may carry
            // stresses that differ from the target.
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
    // Works from a saved state instead of the points, which may have moved past the start of the
    // step. The result is the same mean as in committed_stress().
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
        // The order is a contract with law_columns_: step number, six strains, six stresses, sound
        // speed, time, state values, external variables. With layer below 0, the sound speed and
        // the state come from the first point.
        const MaterialPoint& p = *points_[layer < 0 ? 0 : static_cast<std::size_t>(layer)];
        values.push_back(mark_.number);
        values.insert(values.end(), strain_.begin(), strain_.end());
        Six stress = layer < 0 ? committed_stress() : p.committed_stress();
        values.insert(values.end(), stress.begin(), stress.end());
        values.push_back(p.sound_speed());
        values.push_back(mark_.time);
        p.state_values(values);
        values.insert(values.end(), external_now_.begin(), external_now_.end());
    }

    Failure evaluate_failure(RunContext& context, int number, double time) {
        std::vector<double> row;
        Failure failure;
        // Prepares the model's inputs for layer l, counted from 0. The row is rebuilt for that
        // layer, so the expressions see its own stress and state and not the mean.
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
        // On a failure the law's stresses stay as committed, since the write-back below is
        // skipped.
        if (!failure_->evaluate(context, number, time, inputs, failure)) return failure;
        // What the model cleared goes back into the law's stress.
        for (std::size_t l = 0; l < points_.size(); ++l) {
            // Starts from the law's stress, so components the failure model does not hold are
            // kept. The next update takes this as its old stress, which is how a cleared stress
            // reaches the law.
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
    // Expects a state saved from the same number of layers. strain_ and the mark are not touched,
    // because step() changes them after a success.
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
        // Has to come after the restore, which would put the old values back over these.
        for (auto& p : points_)
            for (std::size_t k = 0; k < external_.size(); ++k) p->group().argument(external_[k])[0] = external_call_[k];
        // Stops at the first layer that fails, with the earlier ones already updated. The points
        // are then mixed, and step() restores them all.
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
        // A stress imposed on a component the family does not hold, such as zz on a shell, is not
        // solved for. If no unknown is left, the step takes a single call and no iterations.
        for (int c : points_[0]->components())
            if (step.control[static_cast<std::size_t>(c)] == Control::stress) unknown.push_back(static_cast<std::size_t>(c));
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) deps[c] = step.value[c];
        if (unknown.empty()) return call(context, base, deps, step.time, step.timestep, number_of_step, 0, failure);
        // The size of strain Newton works with: the largest imposed increment or guess. On a first
        // step with stresses alone all of these are 0, and 1e-6 stands in, so the scale passed on
        // is not zero.
        double scale = 0;
        for (std::size_t c = 0; c < 6; ++c)
            if (step.control[c] == Control::strain) scale = std::max(scale, std::fabs(step.value[c]));
        for (std::size_t c : unknown) scale = std::max(scale, std::fabs(deps[c]));
        if (scale == 0) scale = 1e-6;
        std::vector<double> x, target;
        for (std::size_t c : unknown) x.push_back(deps[c]), target.push_back(step.value[c]);
        // A law whose stress answers no strain at all cannot meet imposed stresses.
        NewtonOutcome outcome = newton(setup_.newton, scale, target, x, stress_never_moved_,
                                       [&](const std::vector<double>& at, int iteration, std::vector<double>& answers) {
                                           // Imposed strains stay fixed in the trial and the
                                           // unknowns are replaced. x, target and answers all
                                           // follow the order of unknown. The stresses read back
                                           // are the uncommitted ones of this call.
                                           Six trial = deps;
                                           for (std::size_t i = 0; i < unknown.size(); ++i) trial[unknown[i]] = at[i];
                                           if (!call(context, base, trial, step.time, step.timestep, number_of_step,
                                                     iteration, failure))
                                               return false;
                                           Six sigma = new_stress();
                                           for (std::size_t i = 0; i < unknown.size(); ++i) answers[i] = sigma[unknown[i]];
                                           return true;
                                       });
        // Written back on failure as well, which does no harm: step() drops its copy of deps then.
        // On success step() commits what the last call left, so Newton has to end on a call made
        // at x.
        for (std::size_t i = 0; i < unknown.size(); ++i) deps[unknown[i]] = x[i];
        if (outcome.what == NewtonOutcome::converged) return true;
        // The failed call has already filled in `failure`, and newton_failed stays false, so the
        // step is not cut.
        if (outcome.what == NewtonOutcome::call_failed) return false;
        if (outcome.what == NewtonOutcome::no_response) {
            failure.exit_code = exit_usage;
            failure.message = (setup_.loading_origin.empty() ? "" : setup_.loading_origin + ": ") +
                              "impossible control: the loading imposes stresses, but the law's stress does not "
                              "respond to strain (step " + std::to_string(number_of_step) + ")";
            return false;
        }
        const double residual = outcome.residual;
        // worst counts within the unknowns, not the six components. With yy and zz unknown, worst
        // 1 is component 2, zz.
        const std::size_t worst = unknown[outcome.worst];
        // The one outcome that lets step() try a smaller substep. It then logs the message, or
        // returns it with the step and time added once the minimum is reached.
        newton_failed = true;
        failure.exit_code = exit_no_convergence;
        failure.message = "Newton did not converge in " + std::to_string(setup_.newton.iterations) +
                          " iterations (largest residual " + number_text(residual) + " in sig_" +
                          component_names[worst] + ")";
        return false;
    }

    // One nonzero value clears the flag for the rest of the run, and nothing sets it again. Newton
    // receives it to tell a law that does not respond from one that is just hard to solve.
    void saw_stress(const Six& s) {
        for (double v : s)
            if (v != 0) stress_never_moved_ = false;
    }

    // Kept by reference and read during the run and for replays, so the setup must outlive the
    // scheme.
    const RunSetup& setup_;
    std::vector<std::unique_ptr<MaterialPoint>> points_;  // one per layer
    std::unique_ptr<FailurePoint> failure_;
    std::vector<std::shared_ptr<Expression>> plastic_strain_;  // per layer
    std::vector<std::pair<int, std::vector<std::shared_ptr<Expression>>>> arguments_;
    std::vector<std::string> law_columns_, columns_;
    std::string entry_, slot_, what_;
    // A member rather than a local, so that its storage is used again: saving into a state of the
    // right size allocates nothing.
    State substep_base_;
    Six strain_{}, last_deps_{};
    StepMark mark_;
    std::vector<int> external_;  // the routine arguments of the external variables
    std::vector<double> external_start_, external_now_, external_call_;  // at the step's start and end, and per call
    bool fresh_ = false;  // the points hold the state just saved
    bool stress_never_moved_ = true;
};

}  // namespace

// The scheme keeps a reference to setup, so the caller must not pass a temporary.
std::unique_ptr<Scheme> make_law_scheme(const RunSetup& setup) { return std::make_unique<LawScheme>(setup); }

}  // namespace zelhost::mat
