// The spring scheme: a user spring of one element, its second node moved against its
// first by given histories of the six relative components, or loaded by given histories
// of forces and moments whose motion the law driver's Newton finds; the routine's forces
// and moments carried from step to step, the work of those forces summed by the
// trapezoid rule.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "mat/driving.hpp"
#include "mat/newton.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

namespace zelhost::mat {

// Index c stands for the same component in both arrays: spring_force_names[c] is the load that
// works on spring_motion_names[c]. The scheme, the columns and the loading check all pair them by
// position, so the two orders must change together.
const char* const spring_motion_names[6] = {"u_x", "u_y", "u_z", "r_x", "r_y", "r_z"};
const char* const spring_force_names[6] = {"f_x", "f_y", "f_z", "m_x", "m_y", "m_z"};

namespace {

// read() must run before any step, since it builds group_. A step takes the forces at its start
// from the group, calls the routine once or through Newton, and moves motion_ and work_ forward
// only when that succeeded, so both stay at the last good step after a failure.
class SpringScheme : public Scheme {
public:
    // Only a reference to the setup is kept, so the setup must outlive the scheme.
    explicit SpringScheme(const RunSetup& setup) : setup_(setup) {
        columns_ = spring_columns();
        for (const std::string& name : setup.loading.inputs)
            for (int c = 0; c < 6; ++c) {
                // The loop variable refers into the vector itself, so its distance from data() is
                // the input's position, which is also where its value stands in step.inputs.
                const int index = static_cast<int>(&name - setup.loading.inputs.data());
                if (name == spring_motion_names[c]) input_of_[c] = index;
                if (name == spring_force_names[c]) target_of_[c] = index;
            }
        what_ = "spring type " + std::to_string(setup.spring_type);
    }

    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        ReaderResult r = call_reader(s, *find_reader("ST_RINIUSER"), setup_.spring_type, "spring", "");
        trace << r.printed.trace;
        listing = r.printed.listing;
        group_ = std::make_unique<ElementGroup>(*setup_.family, setup_.spring_type, 1);
        // What the initialisation left in its argument 3 is the engine routine's parameters.
        if (r.values.size() > 1)
            std::copy(r.values[1].values.begin(), r.values[1].values.end(), group_->at(Role::spring_parameters));
        slot_ = group_->slot();
        for (const ArgumentRole& a : setup_.family->arguments)
            if (a.role == Role::spring_force || a.role == Role::spring_stiffness || a.role == Role::spring_energy)
                outputs_.push_back({"argument " + std::to_string(a.position) + " (" + a.name + ")",
                                    group_->argument(a.position)});
        // The reader's failure is looked at last, so the trace and the listing reach the caller
        // even when the initialisation failed.
        return reader_failure(r);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    int start() override {
        first_ = 1;
        return 1;
    }

    void save(State& into) const override {
        into.time = mark_.time;
        group_->save(into.failure);
        // Seven values in a fixed order: the six motions, then the work. Whatever unpacks a saved
        // state relies on it.
        into.inputs.assign(motion_, motion_ + 6);
        into.inputs.push_back(work_);
    }

    // Loaded components are Newton's unknowns: x holds their motion increments over the step,
    // target the forces wanted at its end. Moved components keep their prescribed values in next
    // through all iterations. With nothing loaded, one call does.
    Failure step(RunContext& context, int number, const Step& step, const State&) override {
        ElementGroup& g = *group_;
        double next[6], before[6];
        std::vector<std::size_t> unknown;
        std::vector<double> x, target;
        double scale = 0;
        for (std::size_t c = 0; c < 6; ++c) {
            // A component the loading gives neither way is held at zero. For a loaded one this
            // zero is overwritten from Newton's increment before the routine is called.
            next[c] = input_of_[c] >= 0 ? step.inputs[static_cast<std::size_t>(input_of_[c])] : 0.0;
            // Taken before the first call, because the routine leaves the new force in the same
            // block.
            before[c] = g.at(Role::spring_force, static_cast<int>(c))[0];
            if (target_of_[c] >= 0) {
                unknown.push_back(c);
                x.push_back(last_increment_[c]);  // the last step's rate
                target.push_back(step.inputs[static_cast<std::size_t>(target_of_[c])]);
                scale = std::max(scale, std::fabs(last_increment_[c]));
            } else {
                // The largest increment of the step, prescribed or guessed: u_x going from 0.2 to
                // 0.5 beside a loaded r_y that last turned by 0.1 gives a scale of 0.3.
                scale = std::max(scale, std::fabs(next[c] - motion_[c]));
            }
        }
        Failure failure;
        const std::string entry = setup_.family->update[0].entry;
        bool called = false;
        // One call from the step's start, the spring's carried blocks as they were then.
        auto run = [&](int iteration) {
            // The first call finds the blocks as the step began; each later one must put them
            // back, or the routine would carry on from the previous iterate.
            if (called) g.restore(start_);
            called = true;
            return context.call(
                [&] {
                    g.set_int(Role::nel, 1);
                    g.at(Role::time)[0] = step.time;
                    g.at(Role::timestep)[0] = step.timestep;
                    for (int c = 0; c < 6; ++c) {
                        // The increment runs from the step's start, not from the last iterate:
                        // motion_ does not change until the step has succeeded.
                        g.at(Role::motion_increment, c)[0] = next[c] - motion_[c];
                        g.at(Role::relative_motion, c)[0] = next[c];
                    }
                    g.update(context.session);
                },
                {entry.c_str(), &slot_, &what_, number, step.time, iteration}, outputs_, g, failure);
        };
        if (unknown.empty()) {
            if (!run(0)) return failure;
        } else {
            g.save(start_);
            // Reached when nothing moves and the last increments are zero, as in a first step
            // under forces alone; Newton still needs a length to work with.
            if (scale == 0) scale = 1e-6;
            NewtonOutcome outcome =
                newton(setup_.newton, scale, target, x, force_never_moved_,
                       [&](const std::vector<double>& at, int iteration, std::vector<double>& answers) {
                           for (std::size_t i = 0; i < unknown.size(); ++i) next[unknown[i]] = motion_[unknown[i]] + at[i];
                           if (!run(iteration)) return false;
                           for (std::size_t i = 0; i < unknown.size(); ++i)
                               answers[i] = g.at(Role::spring_force, static_cast<int>(unknown[i]))[0];
                           return true;
                       });
            if (outcome.what == NewtonOutcome::call_failed) return failure;
            // A force that ignores the motion makes the loading impossible, so it ends as a usage
            // error; running out of iterations has an exit code of its own.
            if (outcome.what == NewtonOutcome::no_response) {
                failure.exit_code = exit_usage;
                failure.message = setup_.loading_origin +
                                  ": impossible control: the loading imposes forces, but the spring's force does not "
                                  "respond to its motion (step " + std::to_string(number) + ")";
                return failure;
            }
            if (outcome.what == NewtonOutcome::no_convergence) {
                failure.exit_code = exit_no_convergence;
                failure.message = "step " + std::to_string(number) + ", time " + number_text(step.time) +
                                  ": Newton did not converge in " + std::to_string(setup_.newton.iterations) +
                                  " iterations (largest residual " + number_text(outcome.residual) + " in " +
                                  spring_force_names[unknown[outcome.worst]] + ")";
                return failure;
            }
            for (std::size_t i = 0; i < unknown.size(); ++i) {
                // Set again from x, Newton's answer, since next holds whatever point was tried
                // last. The same increment is the next step's first guess.
                next[unknown[i]] = motion_[unknown[i]] + x[i];
                last_increment_[unknown[i]] = x[i];
            }
        }
        for (int c = 0; c < 6; ++c) {
            const double f = g.at(Role::spring_force, c)[0];
            // Needs the old motion_, so it comes before the update below. A force going from 10 to
            // 14 while the motion goes from 0.2 to 0.5 adds 0.5 * 24 * 0.3 = 3.6.
            work_ += 0.5 * (before[c] + f) * (next[c] - motion_[c]);
            motion_[c] = next[c];
            // One nonzero force at the end of a step clears the flag for the rest of the run.
            if (f != 0) force_never_moved_ = false;
        }
        mark_.end(number, step.time);
        return {};
    }

    // The values must follow the order of the names in spring_columns().
    void row(std::vector<double>& values) const override {
        mark_.start_row(values);
        for (double u : motion_) values.push_back(u);
        for (int c = 0; c < 6; ++c) values.push_back(group_->at(Role::spring_force, c)[0]);
        values.push_back(group_->at(Role::spring_stiffness)[0]);
        values.push_back(group_->at(Role::spring_energy)[0]);
        values.push_back(work_);
    }

    // The routine's carried blocks are its own; the replay runs the loading again from
    // the start, one step per time, through the failing step.
    std::string replay(const State& at, const Step&) const override {
        std::ostringstream out;
        out << "# zelhost test replay: the loading from the start through step " << at.step << ".\n"
            << "# Run it with: zelhost test FILE\n"
            << "kind = \"spring\"\ntitle = "
            << toml_string((setup_.title.empty() ? "" : setup_.title + ", ") + "replay through step " +
                           std::to_string(at.step))
            << "\ntype = " << setup_.spring_type << "\n\n[newton]\ntolerance = " << toml_number(setup_.newton.tolerance)
            << "\niterations = " << setup_.newton.iterations << "\n\n[loading]\n";
        // Step numbers start at first_, the loading's steps at index 0: a failure in step 4 gives
        // last = 3, so four steps are written, with five times.
        const std::size_t last = static_cast<std::size_t>(at.step - first_);
        // The loading stores only the ends of its steps, so the starting time is the first end
        // less its step length.
        out << "times = [" << toml_number(setup_.loading.steps[0].time - setup_.loading.steps[0].timestep);
        for (std::size_t k = 0; k <= last; ++k) out << ", " << toml_number(setup_.loading.steps[k].time);
        out << "]\nsteps = 1\n";
        for (std::size_t i = 0; i < setup_.loading.inputs.size(); ++i) {
            // The leading 0 belongs to the starting time; without it the list would be one shorter
            // than times, which the reading of a test file refuses.
            out << setup_.loading.inputs[i] << " = [0";
            for (std::size_t k = 0; k <= last; ++k) out << ", " << toml_number(setup_.loading.steps[k].inputs[i]);
            out << "]\n";
        }
        return out.str();
    }

    std::string reader_entry() const override { return "ST_RINIUSER"; }
    std::string reader_slot() const override { return find_reader("ST_RINIUSER")->slot(setup_.spring_type); }

private:
    const RunSetup& setup_;
    std::unique_ptr<ElementGroup> group_;
    std::vector<std::string> columns_;
    std::vector<OutputValue> outputs_;
    // -1 marks a component the loading does not move; target_of_ uses the same mark for one it
    // does not load.
    int input_of_[6] = {-1, -1, -1, -1, -1, -1};
    int target_of_[6] = {-1, -1, -1, -1, -1, -1};  // force and moment components
    double motion_[6] = {};
    double last_increment_[6] = {};
    ElementGroup::Snapshot start_;
    bool force_never_moved_ = true;
    double work_ = 0;
    int first_ = 1;
    StepMark mark_;
    std::string what_, slot_;
};

}  // namespace

std::unique_ptr<Scheme> make_spring_scheme(const RunSetup& setup) { return std::make_unique<SpringScheme>(setup); }

std::vector<std::string> spring_columns() {
    std::vector<std::string> c = {"step", "time"};
    for (const char* n : spring_motion_names) c.push_back(n);
    for (const char* n : spring_force_names) c.push_back(n);
    for (const char* n : {"stiffness", "energy", "work"}) c.push_back(n);
    return c;
}

}  // namespace zelhost::mat
