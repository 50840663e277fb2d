// The material point of `zelhost mat`: one element whose every argument block lives from
// step to step, as a real engine keeps its element data, and the entry point calls of
// each law family on it. The argument layouts the driver fills are listed in
// law_calls.cpp, one table per family.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zelhost/calls.hpp"
#include "zelhost/session.hpp"

namespace zelhost::mat {

using Six = std::array<double, 6>;
inline const char* const component_names[6] = {"xx", "yy", "zz", "xy", "yz", "zx"};
int component_index(const std::string& name);  // -1 if not a component name

enum class Family { solid, shell, user_solid, user_shell };
const char* family_name(Family family);  // "solid", "shell", "user-solid", "user-shell"
bool family_from_name(const std::string& name, Family& family);

// A state column: routine argument `argument` (or, with `record`, the host's array of the
// law user variable record field V`argument`) holds `count` values per element.
struct StateColumn {
    bool record = false;
    int argument = 0;
    int count = 1;
    std::string name(int k) const;  // CSV column of value k (0-based)
};
bool parse_state(const std::string& text, StateColumn& column);  // "N", "N:K", "VN", "VN:K"
// Why the family cannot hold this state column, or "".
std::string state_error(Family family, const StateColumn& column);

// What a call left in the point is checked against these: the values a law writes.
struct OutputValue {
    std::string what;  // "argument 39 (sig_xx)", "record V63 (sound speed)", ...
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
    MaterialPoint(Family family, int law, double density, std::vector<StateColumn> state);
    ~MaterialPoint();
    // The calls point into the point's own storage.
    MaterialPoint(const MaterialPoint&) = delete;
    MaterialPoint& operator=(const MaterialPoint&) = delete;

    // ST_LECM or ST_LECM99 (with ST_GET_USERBUF_VAR): the law's parameters.
    Printed read(const Session& s, const std::string& si_text);
    // One stress update from the committed state with these strain increments; the result
    // is left in the point until commit() or restore(). What the library prints goes to
    // standard output: the caller captures it.
    void update(const Session& s, const Six& strain_increment, double time, double timestep, int step);
    // The new stresses become the old ones: the step is accepted.
    void commit();

    // The whole state, flat: every argument block, every record field and UPARAM in one
    // array, so that saving is one copy into storage that is already there.
    struct Snapshot {
        int arguments = 0, block_values = 0, fields = 0;
        std::vector<double> values;
        std::vector<int> header;
        Six stress{};
        const double* argument(int k) const { return values.data() + static_cast<std::size_t>(k - 1) * block_values; }
        const double* field(int k) const;
        const double* uparam() const;
        std::size_t uparam_size() const;
    };
    Snapshot save() const;
    void save(Snapshot& into) const;  // no allocation once `into` has the point's size
    void restore(const Snapshot& snapshot);
    // A replay's start: the blocks it gives over the state as the reader left it.
    void overlay(const GivenState& given);

    Family family() const { return family_; }
    int law() const { return law_; }
    // The components the family's argument list holds (shells: no zz).
    const std::vector<int>& components() const;
    Six new_stress() const;      // 0 for a component the family does not hold
    Six committed_stress() const { return stress_; }
    void set_committed_stress(const Six& stress) { stress_ = stress; }
    void set_total_strain(const Six& strain) { total_strain_ = strain; }
    double sound_speed() const;
    std::vector<std::string> state_names() const;
    std::vector<double> state_values() const;
    const std::vector<OutputValue>& outputs() const { return outputs_; }
    // The entry point and slot a stress update calls, for reports.
    std::string entry_point() const;
    std::string slot() const;
    std::string reader_entry() const;
    std::string reader_slot() const;
    const std::vector<StateColumn>& state() const { return state_; }
    // Values per element of every block.
    int block_values() const { return block_values_; }
    const std::string& reader_buffer_note() const { return buffer_note_; }

private:
    struct Calls;  // the entry point calls, their arguments pointing into the storage
    double* arg(int position) { return values_.data() + static_cast<std::size_t>(position - 1) * block_values_; }
    const double* arg(int position) const {
        return values_.data() + static_cast<std::size_t>(position - 1) * block_values_;
    }
    double* field(int number) { return values_.data() + field_offset(number); }
    const double* field(int number) const { return values_.data() + field_offset(number); }
    double* uparam() { return values_.data() + field_offset(fields_ + 1); }
    std::size_t field_offset(int number) const;
    void fill(const Six& strain_increment, double time, double timestep, int step);

    Family family_;
    int law_;
    double density_;
    std::vector<StateColumn> state_;
    int block_values_ = 129;
    int arguments_ = 0, fields_ = 0;
    int nuparam_ = 0, nuvar_ = 0;
    std::vector<double> values_;                // argument blocks, record fields V1.., UPARAM
    std::vector<int> header_;                   // the host's header integers H1..
    Six stress_{};                              // committed stresses
    Six total_strain_{};                        // at the start of the step
    std::string buffer_note_;
    std::vector<OutputValue> outputs_;
    std::unique_ptr<Calls> calls_;
};

}  // namespace zelhost::mat
