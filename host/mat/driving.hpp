// Driving a material point along its loading: one stress update per step, Newton
// iterations on the strain increments of the components with imposed stress, substeps
// when Newton fails, every call checked.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mat/law_calls.hpp"
#include "mat/loading.hpp"

namespace zelhost::mat {

struct NewtonSettings {
    double tolerance = 1e-10;   // on the stress residual, relative to max(1, |stress|)
    int iterations = 25;
    double min_substep = 1.0 / 1024;  // smallest fraction of a step
};

// The state of the point at the start of a step, exactly: what a replay starts from.
struct Start {
    int step = 0;          // the number of the step that follows
    double time = 0;
    Six strain{};
    MaterialPoint::Snapshot point;
};

// The start of a replay file: its step, time and strain, and the blocks it gives.
struct ReplayStart {
    int step = 0;
    double time = 0;
    Six strain{};
    GivenState point;
};

struct RunSetup {
    Family family = Family::solid;
    int law = 29;
    std::string si_text;
    double density = 7.8e-9;
    std::vector<StateColumn> state;
    Loading loading;
    NewtonSettings newton;
    bool fpe = false;
    std::string title;
    std::string loading_origin;  // where the loading was given, for messages: "FILE:LINE: loading"
    bool has_start = false;  // a replay: start from `start`
    ReplayStart start;
};

struct Row {
    int step;
    double time;
    Six strain, stress;
    double sound_speed;
    std::vector<double> state;
};

struct RunResult {
    int exit_code = 0;
    std::string message;  // why it failed
    std::vector<Row> rows;
    std::vector<std::string> state_names;
    std::string listing;  // the reader's SO listing
    std::string replay_file;  // written when the run failed
};

// Writes a replay file's text for a run that failed in `step`, from `start`.
using ReplayWriter = std::function<std::string(const RunSetup&, const Start&, const Step&)>;

// `replay_path`: where a failing run leaves its replay file.
RunResult drive(const Session& s, const RunSetup& setup, std::ostream& trace, std::ostream& log,
                const std::string& replay_path, const ReplayWriter& replay);

}  // namespace zelhost::mat
