/*
 * Turns a named path, a CSV file or a list of blocks into the list of steps that loads a material
 * point. named_path() and csv_path() fill the caller's Loading and report a refusal by returning
 * false with a message, while from_blocks() returns a new Loading and also samples the named
 * inputs at the end of each step. In all three a strain component carries the change over the step
 * and its time is the step's end.
 */
#include "mat/loading.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zelhost::mat {

bool is_named_path(const std::string& name) {
    // These names must match the branches of named_path(), which refuses a name it has no branch
    // for.
    for (const char* known : {"uniaxial", "shear", "volumetric", "uniaxial-stress", "biaxial-stress", "hydrostatic"})
        if (name == known) return true;
    return false;
}

bool named_path(const std::string& name, int steps, double increment, double timestep, Loading& loading,
                std::string& error) {
    // A template, copied into the list once per step. It starts with all strains held, so a branch
    // sets only what its path drives.
    Step step;
    step.timestep = timestep;
    step.control.fill(Control::strain);
    // Puts all six components under stress control at 0, then the driven ones back under strain:
    // {0} with increment 0.001 strains component 0 and leaves the other five at zero stress.
    auto free_others = [&](std::initializer_list<int> driven) {
        step.control.fill(Control::stress);
        for (int c : driven) {
            step.control[static_cast<std::size_t>(c)] = Control::strain;
            step.value[static_cast<std::size_t>(c)] = increment;
        }
    };
    if (name == "uniaxial") {
        step.value[0] = increment;
    } else if (name == "shear") {
        step.value[3] = increment;
    } else if (name == "volumetric") {
        step.value[0] = step.value[1] = step.value[2] = increment;
    } else if (name == "uniaxial-stress") {
        free_others({0});
    } else if (name == "biaxial-stress") {
        free_others({0, 1});
    } else if (name == "hydrostatic") {
        for (int c = 0; c < 3; ++c) step.control[static_cast<std::size_t>(c)] = Control::stress;
    } else {
        error = "unknown path " + name;
        return false;
    }
    // Name and count are both checked before loading is touched, so a refused call leaves it
    // unchanged.
    if (steps <= 0 || steps > max_steps) {
        error = "the step count must be from 1 to " + std::to_string(max_steps) + ", not " + std::to_string(steps);
        return false;
    }
    loading.description = name;
    loading.steps.clear();
    for (int k = 1; k <= steps; ++k) {
        // Multiplying, rather than adding timestep up, keeps rounding errors from accumulating.
        step.time = static_cast<double>(k) * timestep;
        // A stress is a target, not an increment, so it has to grow with k: an increment of 10
        // gives 10, 20, 30.
        if (name == "hydrostatic")
            for (int c = 0; c < 3; ++c) step.value[static_cast<std::size_t>(c)] = static_cast<double>(k) * increment;
        loading.steps.push_back(step);
    }
    return true;
}

bool csv_path(const std::string& file, double timestep, Loading& loading, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the strain path file " + file;
        return false;
    }
    loading.description = file;
    loading.steps.clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines count too, so that messages give the line's place in the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        // Tested before the step is added: max_steps data lines pass and the next is refused, with
        // loading left partly filled.
        if (loading.steps.size() == static_cast<std::size_t>(max_steps)) {
            error = file + ":" + std::to_string(number) + ": more than " + std::to_string(max_steps) + " steps";
            return false;
        }
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        Step step;
        step.timestep = timestep;
        step.time = static_cast<double>(loading.steps.size() + 1) * timestep;
        for (double& v : step.value)
            if (!(fields >> v)) {
                error = file + ":" + std::to_string(number) + ": expected six strain increments";
                return false;
            }
        loading.steps.push_back(step);
    }
    if (loading.steps.empty()) {
        error = file + ": no strain increments";
        return false;
    }
    return true;
}

namespace {

// The history's value at time t of segment i (t between times[i] and times[i + 1]); the
// end points exactly.
double at(const std::vector<double>& times, const std::vector<double>& values, std::size_t i, double t) {
    // Exact tests keep rounding out of the end points. Between them, times 0 and 4 with values 10
    // and 30 give 15 at t = 1.
    if (t == times[i]) return values[i];
    if (t == times[i + 1]) return values[i + 1];
    double f = (t - times[i]) / (times[i + 1] - times[i]);
    return values[i] + f * (values[i + 1] - values[i]);
}

}  // namespace

Loading from_blocks(const std::vector<Block>& blocks, double start, const std::string& description) {
    Loading loading;
    loading.description = description;
    for (const Block& b : blocks)
        for (const auto& [name, values] : b.inputs)
            if (std::find(loading.inputs.begin(), loading.inputs.end(), name) == loading.inputs.end())
                loading.inputs.push_back(name);
    // Carried from step to step and across blocks. An input the first block does not give stays 0
    // until a later block gives it.
    std::vector<double> held(loading.inputs.size(), 0.0);
    // Before the first step: the first block's values at its first time.
    if (!blocks.empty())
        for (const auto& [name, values] : blocks.front().inputs)
            held[static_cast<std::size_t>(std::find(loading.inputs.begin(), loading.inputs.end(), name) -
                                          loading.inputs.begin())] = values.front();
    loading.inputs_start = held;
    // Start of the current repetition: times 0 to 2 with repeat 3 and start 5 end the repetitions
    // at 7, 9 and 11.
    double base = start;
    for (const Block& b : blocks) {
        double duration = b.times.back() - b.times.front();
        for (int r = 0; r < b.repeat; ++r) {
            for (std::size_t i = 0; i + 1 < b.times.size(); ++i) {
                int n = b.steps[i];
                for (int k = 0; k < n; ++k) {
                    // A step's t1 and the next step's t0 come from the same expression, so steps
                    // join without a gap.
                    double t0 = k == 0 ? b.times[i] : b.times[i] + (b.times[i + 1] - b.times[i]) * k / n;
                    double t1 = k + 1 == n ? b.times[i + 1] : b.times[i] + (b.times[i + 1] - b.times[i]) * (k + 1) / n;
                    Step step;
                    step.time = base + (t1 - b.times.front());
                    step.timestep = t1 - t0;
                    for (std::size_t c = 0; c < 6; ++c) {
                        if (!b.given[c]) continue;  // strain held: increment 0
                        const History& h = b.history[c];
                        step.control[c] = h.control;
                        double v1 = at(b.times, h.values, i, t1);
                        // Strain histories become differences, so a repetition adds its strain
                        // again; a stress history starts over at its own values.
                        step.value[c] = h.control == Control::stress ? v1 : v1 - at(b.times, h.values, i, t0);
                    }
                    for (const auto& [name, values] : b.inputs) {
                        std::size_t k = static_cast<std::size_t>(
                            std::find(loading.inputs.begin(), loading.inputs.end(), name) - loading.inputs.begin());
                        held[k] = at(b.times, values, i, t1);
                    }
                    step.inputs = held;
                    loading.steps.push_back(step);
                }
            }
            base += duration;
        }
    }
    return loading;
}

}  // namespace zelhost::mat
