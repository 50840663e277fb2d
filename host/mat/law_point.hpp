// The material point of a law test: one element of a law family (families.hpp) whose
// every argument block lives from step to step, as a real engine keeps its element data,
// with the stresses the driver commits and the strains it imposes.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "mat/families.hpp"
#include "mat/group.hpp"

namespace zelhost::mat {

using Six = std::array<double, 6>;
inline const char* const component_names[6] = {"xx", "yy", "zz", "xy", "yz", "zx"};
int component_index(const std::string& name);  // -1 if not a component name

// A state column: routine argument `argument` (or, with `record`, the host's array of the
// law user variable record field V`argument`) holds `count` values per element; a named
// one is the one value at position `first` + 1 of the block.
struct StateColumn {
    bool record = false;
    int argument = 0;
    int count = 1;
    std::string label;  // the name of a named column ("eps_p"), or ""
    int first = 0;      // of a named column: its value's offset in the block
    bool counted = false;  // "N:K": the law's K values, so none past them is written
    std::string name(int k) const;  // CSV column of value k (0-based)
    std::string spec() const;       // as parse_state reads it: "53:2", "eps_p=53:1"
};
// "N", "N:K", "VN", "VN:K" (K values from the first), or "NAME=N:K", "NAME=VN:K" (value K,
// named NAME: letters, digits and _, starting with a letter).
bool parse_state(const std::string& text, StateColumn& column);
// Those forms, for the messages that refuse another.
inline constexpr const char* state_forms = "N, N:K, VN, VN:K or NAME=N:K";
// Why the family cannot hold this state column, or "".
std::string state_error(const Family& family, const StateColumn& column);

// What a call left in the point is checked against these: the values a routine writes.
struct OutputValue {
    std::string what;  // "argument 39 (SIGNXX)", "record V63 (SOUNDSP)", ...
    const double* value;
};

// A point's state as a replay file gives it: the blocks it names, each as long as given.
struct GivenState {
    std::map<int, std::vector<double>> args;   // routine argument -> its values
    std::vector<std::vector<double>> fields;   // record fields V1..
    std::vector<int> header;
    Six stress{};
    std::vector<double> uparam;
};

class MaterialPoint {
public:
    MaterialPoint(const Family& family, int law, double density, std::vector<StateColumn> state);

    // The starter reader (ST_LECM, or ST_LECM99 with the starter user buffer): the law's
    // parameters go into the point.
    ReaderResult read(const Session& s, const std::string& si_text);
    // One stress update from the committed state with these strain increments; the result
    // is left in the point until commit() or restore(). What the library prints goes to
    // standard output: the caller captures it.
    void update(const Session& s, const Six& strain_increment, double time, double timestep, int step);
    // The new stresses become the old ones: the step is accepted.
    void commit();

    struct Snapshot {
        ElementGroup::Snapshot group;
        Six stress{};
    };
    void save(Snapshot& into) const;  // no allocation once `into` has the point's size
    void restore(const Snapshot& snapshot);
    // A replay's start: the blocks it gives over the state as the reader left it.
    void overlay(const GivenState& given);
    // The replay file's tables of a snapshot: stress, UPARAM, header, the non-zero
    // argument blocks and record fields.
    std::string replay_tables(const Snapshot& snapshot, const std::string& table = "replay") const;
    // The reader's parameters, as another point of the same law read them.
    void take_parameters(const MaterialPoint& from);

    const Family& family() const { return family_; }
    int law() const { return law_; }
    const std::vector<int>& components() const { return family_.components; }
    Six new_stress() const;      // 0 for a component the family does not hold
    Six committed_stress() const { return stress_; }
    void set_committed_stress(const Six& stress) { stress_ = stress; }
    void set_total_strain(const Six& strain) { total_strain_ = strain; }
    double sound_speed() const;
    std::vector<std::string> state_names() const;
    // Sets value k of a state column in the point's blocks (an initial value).
    void set_state_value(const StateColumn& column, int k, double value);
    void state_values(std::vector<double>& into) const;  // appended
    const std::vector<OutputValue>& outputs() const { return outputs_; }
    std::string broken_guard() const { return group_.broken_guard(); }
    // The entry point and slot a stress update calls, for reports.
    std::string entry_point() const { return family_.update.size() == 1 ? family_.update[0].entry : family_.update[2].entry; }
    std::string slot() const { return group_.slot(); }
    std::string reader_entry() const { return family_.reader; }
    std::string reader_slot() const;
    const std::vector<StateColumn>& state() const { return state_; }
    // The values just past each state column given with its count ("N:K") of an argument, which the
    // law did not declare: a write there fails the call as one outside its blocks.
    void watch_declared_state();
    ElementGroup& group() { return group_; }

private:
    struct Fill {
        Role role;
        int component;
        double* block;  // or, for a header integer,
        int* header;
    };
    void fill(const Six& strain_increment, double time, double timestep, int step);

    const Family& family_;
    int law_;
    double density_;
    std::vector<StateColumn> state_;
    ElementGroup group_;
    int nuparam_ = 0, nuvar_ = 0;
    Six stress_{};        // committed stresses
    Six total_strain_{};  // at the start of the step
    std::vector<Fill> fills_;
    std::array<const double*, 6> new_stress_{};
    const double* sound_speed_ = nullptr;
    std::vector<OutputValue> outputs_;
};

}  // namespace zelhost::mat
