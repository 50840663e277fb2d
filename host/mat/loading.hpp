// The loading of a material point: per step and component, an imposed strain increment or
// an imposed stress at the end of the step.
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "mat/law_point.hpp"

namespace zelhost::mat {

enum class Control { strain, stress };

struct Step {
    double time = 0;      // at the end of the step
    double timestep = 0;
    std::array<Control, 6> control{};
    Six value{};          // strain: the increment; stress: the value at the end of the step
    std::vector<double> inputs;  // named inputs (Loading::inputs) at the end of the step
};

// A piecewise-linear history of one component over the times of its block.
struct History {
    Control control = Control::strain;
    std::vector<double> values;
};

// Times, steps per segment and the histories of the components, repeated `repeat` times;
// components without a history hold their strain.
struct Block {
    std::vector<double> times;
    std::vector<int> steps;  // one per segment
    int repeat = 1;
    std::array<bool, 6> given{};
    std::array<History, 6> history{};
    // Named inputs (a failure model's on its own): their values at the times; an input a
    // block does not give holds its value.
    std::vector<std::pair<std::string, std::vector<double>>> inputs;
};

struct Loading {
    std::string description;   // for titles and messages
    std::vector<Step> steps;
    std::vector<std::string> inputs;  // the names of Step::inputs
    std::vector<double> inputs_start; // their values before the first step
};

// The most steps a run takes: the loading and the results of a million steps take a few
// hundred MB; more is refused as a usage error rather than left to run out of memory.
constexpr int max_steps = 1000000;

// The named paths and a CSV of six strain increments per line, as `--path` takes them.
// Names: uniaxial, shear, volumetric (strain only), uniaxial-stress and biaxial-stress
// (strain along xx, or xx and yy, every other stress 0), hydrostatic (xx, yy, zz stress).
bool named_path(const std::string& name, int steps, double increment, double timestep, Loading& loading,
                std::string& error);
bool is_named_path(const std::string& name);
bool csv_path(const std::string& file, double timestep, Loading& loading, std::string& error);

// The steps of consecutive blocks, starting at time `start`.
Loading from_blocks(const std::vector<Block>& blocks, double start, const std::string& description);

}  // namespace zelhost::mat
