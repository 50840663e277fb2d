// A failure model on one element: its reader (ST_LECR), then one evaluation per step on
// every layer (ENG_FLAW on a solid, ENG_FLAWC on each layer of a shell), with the
// engine's arrays around it: the material table that names the model, the element's
// activity factor, deletion flag and failed layer count, the layers' stresses, plastic
// strains and user variables.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mat/families.hpp"
#include "mat/group.hpp"
#include "mat/law_point.hpp"

namespace zelhost::mat {

class RunContext;
struct Failure;

struct FailureSetup {
    const Family* family = nullptr;  // a failure family: solid (ENG_FLAW) or shell (ENG_FLAWC)
    int model = 4;
    std::string slot;                // the slot it was asked to run in by name, or ""
    std::string si_text;
    int layers = 1;                  // shells
    int user_variables = 0;          // columns of the model's user variables
    // Coupled to a law: one formula over the law's columns per layer (one for all).
    std::vector<std::string> plastic_strain;
    std::vector<std::pair<int, std::vector<std::string>>> arguments;  // routine argument -> formulas
    std::string origin;              // "FILE:LINE: failure", for messages
};

// What the driver fills in a failure model's arguments, by role; a mapped argument must
// be none of these.
bool failure_role_filled(Role role);
// The [failure] table of a test or replay file for this setup (`coupled`: with the
// formulas of its inputs).
std::string failure_table(const FailureSetup& setup, bool coupled);

class FailurePoint {
public:
    explicit FailurePoint(const FailureSetup& setup);

    // ST_LECR: the model's parameters; the group is laid out once NUVAR is known.
    ReaderResult read(const Session& s);

    int layers() const { return setup_.layers; }
    const std::vector<int>& components() const { return setup_.family->components; }
    // The inputs of a layer before an evaluation.
    double* stress(int component, int layer) { return group_->at(Role::stress, component, layer); }
    double* plastic_strain(int layer) { return group_->at(Role::plastic_strain, 0, layer); }
    double* argument(int position, int layer) { return group_->argument(position, layer); }

    // One evaluation on every layer at `time`, `inputs(layer)` setting each layer's inputs
    // just before its call; false with `failure` set if a call failed.
    template <class Inputs>
    bool evaluate(RunContext& context, int step, double time, Inputs&& inputs, Failure& failure) {
        for (int l = 0; l < setup_.layers; ++l) {
            inputs(l);
            if (!evaluate_layer(context, step, time, l, failure)) return false;
        }
        return true;
    }
    double activity() const { return group_->at(Role::activity)[0]; }

    // epsp (shells: epsp_1 ...), activity, deletion_flag (shells: failed_layers), uvar_k
    // (shells: uvar_l_k).
    static std::vector<std::string> columns(const FailureSetup& setup);
    void values(std::vector<double>& row) const;

    void save(ElementGroup::Snapshot& into) const { group_->save(into); }
    void restore(const ElementGroup::Snapshot& from) { group_->restore(from); }
    // [replay.failure] of a replay file, and its blocks back over the group.
    std::string replay_tables(const ElementGroup::Snapshot& s) const;
    void overlay(const std::map<std::string, std::vector<double>>& blocks);

    std::string slot() const { return group_ ? group_->slot() : setup_.family->slot(setup_.model); }
    const FailureSetup& setup() const { return setup_; }

private:
    void fill(double time);
    bool evaluate_layer(RunContext& context, int step, double time, int layer, Failure& failure);

    FailureSetup setup_;
    std::unique_ptr<ElementGroup> group_;
    int nuparam_ = 0, nuvar_ = 0;
    std::vector<double> uparam_;
    std::vector<std::vector<OutputValue>> outputs_;  // per layer
    std::string entry_, what_, slot_;
};

}  // namespace zelhost::mat
