// The failure scheme: a failure model alone, its inputs (plastic strain, stresses, mapped
// arguments, per layer on shells) driven by given histories, one evaluation per step.
#include <algorithm>
#include <sstream>

#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

namespace zelhost::mat {
namespace {

// The call inside is qualified because this function hides the one that takes a family.
bool is_shell(const FailureSetup& f) { return mat::is_shell(*f.family); }

// Layers count from zero in the code and from one in names: index 1 gives "_2" on a shell, and
// nothing on a solid.
std::string layer_suffix(const FailureSetup& f, int layer) {
    std::string suffix;
    if (is_shell(f)) suffix.append("_").append(std::to_string(layer + 1));
    return suffix;
}

// Where an input of the loading goes: "epsp", "sig_xx", "argN", with "_L" on shells.
struct Input {
    // For a plastic strain index is unused and stays 0; for an argument it counts from one. layer
    // counts from zero.
    enum { plastic_strain, stress, argument } what;
    int index;  // component or argument
    int layer;
};

// read must come before start, because start may lay saved blocks over the group that read
// creates. After that each step sets the inputs, runs the layers and records what was reached, and
// save and row report it.
class FailureScheme : public Scheme {
public:
    explicit FailureScheme(const RunSetup& setup) : setup_(setup), point_(setup.failure) {
        const FailureSetup& f = setup.failure;
        columns_ = failure_columns(setup);
        // One entry is added per name, in order, so inputs_[k] says where step.inputs[k] goes. On
        // a shell "arg7_2" becomes argument 7 at layer index 1; on a solid "arg7" is argument 7 at
        // index 0.
        for (const std::string& name : setup.loading.inputs) {
            Input in{Input::plastic_strain, 0, 0};
            for (int l = 0; l < f.layers; ++l) {
                const std::string suffix = layer_suffix(f, l);
                if (name == "epsp" + suffix) in = {Input::plastic_strain, 0, l};
                for (int c : f.family->components)
                    if (name == std::string("sig_") + component_names[c] + suffix) in = {Input::stress, c, l};
                for (int k = 1; k <= f.family->routine_arguments; ++k)
                    if (name == "arg" + std::to_string(k) + suffix) in = {Input::argument, k, l};
            }
            inputs_.push_back(in);
        }
        what_ = "failure model " + std::to_string(f.model);
    }

    // The printed trace and listing are passed on before the result is judged, so they are there
    // for a failed reader too.
    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        ReaderResult r = point_.read(s);
        trace << r.printed.trace;
        listing = r.printed.listing;
        return reader_failure(r);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    // Returns the number of the first step to run. A fresh run starts at 1 with zero inputs; a
    // saved start at step 5 marks step 4 as done and returns 5.
    int start() override {
        held_.assign(setup_.loading.inputs.size(), 0.0);
        if (!setup_.has_start) return 1;
        mark_.number = setup_.start.step - 1;
        point_.overlay(setup_.start.failure);
        mark_.time = setup_.start.time;
        // Saved inputs are used only if there is one for each loading input; otherwise the zeros
        // stay.
        if (setup_.start.inputs.size() == held_.size()) held_ = setup_.start.inputs;
        return setup_.start.step;
    }

    // The step number isn't set here, so the caller must supply it in the state before replay uses
    // it.
    void save(State& into) const override {
        into.time = mark_.time;
        point_.save(into.failure);
        into.inputs = held_;
    }

    Failure step(RunContext& context, int number, const Step& step, const State&) override {
        Failure failure;
        // evaluate calls this just before each layer's routine, so only that layer's inputs are
        // written. Just the first value of a block is set, and arguments that no input names
        // aren't touched here.
        auto inputs = [&](int layer) {
            for (std::size_t k = 0; k < inputs_.size(); ++k) {
                const Input& in = inputs_[k];
                if (in.layer != layer) continue;
                double v = step.inputs[k];
                if (in.what == Input::plastic_strain) point_.plastic_strain(layer)[0] = v;
                if (in.what == Input::stress) point_.stress(in.index, layer)[0] = v;
                if (in.what == Input::argument) point_.argument(in.index, layer)[0] = v;
            }
        };
        // Returning here leaves held_ and mark_ at the last completed step, though the arrays may
        // already hold results of the failed one.
        if (!point_.evaluate(context, number, step.time, inputs, failure)) return failure;
        held_ = step.inputs;
        mark_.end(number, step.time);
        return {};
    }

    // Must follow the order of failure_columns. The const_cast is there only because stress has no
    // const form; the value is read, not changed.
    void row(std::vector<double>& values) const override {
        mark_.start_row(values);
        const FailureSetup& f = setup_.failure;
        for (int l = 0; l < (is_shell(f) ? f.layers : 1); ++l)
            for (int c : f.family->components) values.push_back(const_cast<FailurePoint&>(point_).stress(c, l)[0]);
        point_.values(values);
    }

    // Writes a complete input file with a single step, from the saved time to the step's time. The
    // blocks come from the saved state, and each loading input is given as a pair, its value
    // before and after, so one that went from 0.10 to 0.12 is listed with those two numbers.
    std::string replay(const State& start, const Step& step) const override {
        const FailureSetup& f = setup_.failure;
        std::ostringstream out;
        out << "# zelhost test replay: the state at the start of step " << start.step << " and that step alone.\n"
            << "# Run it with: zelhost mat --replay FILE\n"
            << "kind = \"failure\"\ntitle = "
            << toml_string((setup_.title.empty() ? "" : setup_.title + ", ") + "replay of step " +
                           std::to_string(start.step))
            << "\nfamily = " << toml_string(f.family->name) << "\nmodel = " << f.model
            << (f.slot.empty() ? "" : "\nslot = " + toml_string(f.slot)) << "\nsi = " << si_lines(f.si_text)
            << "\nlayers = " << f.layers << "\nuser_variables = " << f.user_variables << "\n\n[replay]\nstep = "
            << start.step << "\ntime = " << toml_number(start.time) << "\n"
            << point_.replay_tables(start.failure) << "\n[loading]\ntimes = [" << toml_number(start.time) << ", "
            << toml_number(step.time) << "]\nsteps = 1\n";
        for (std::size_t k = 0; k < setup_.loading.inputs.size(); ++k) {
            const std::string& name = setup_.loading.inputs[k];
            // A state with fewer saved inputs than the loading has counts the others as starting
            // from zero.
            double before = k < start.inputs.size() ? start.inputs[k] : 0.0;
            out << name << " = [" << toml_number(before) << ", " << toml_number(step.inputs[k]) << "]\n";
        }
        return out.str();
    }

    std::string reader_entry() const override { return setup_.failure.family->reader; }
    // Uses only the setup, so it can be asked before read; the family must name a reader that
    // find_reader knows.
    std::string reader_slot() const override { return find_reader(setup_.failure.family->reader)->slot(setup_.failure.model); }

private:
    // Held by reference, so the run's setup must outlive the scheme; point_ keeps its own copy of
    // the failure part.
    const RunSetup& setup_;
    FailurePoint point_;
    std::vector<std::string> columns_;
    std::vector<Input> inputs_;
    std::vector<double> held_;  // the inputs at the end of the last step
    std::string what_;
    StepMark mark_;
};

}  // namespace

std::unique_ptr<Scheme> make_failure_scheme(const RunSetup& setup) { return std::make_unique<FailureScheme>(setup); }

// Stresses are grouped by layer, all components of the first layer before those of the second, and
// the point's own columns follow. row fills the same sequence, so the two must change together.
std::vector<std::string> failure_columns(const RunSetup& setup) {
    const FailureSetup& f = setup.failure;
    std::vector<std::string> columns = {"step", "time"};
    for (int l = 0; l < (is_shell(f) ? f.layers : 1); ++l)
        for (int c : f.family->components) columns.push_back(std::string("sig_") + component_names[c] + layer_suffix(f, l));
    for (const std::string& c : FailurePoint::columns(f)) columns.push_back(c);
    return columns;
}

}  // namespace zelhost::mat
