/*
 * Runs a failure model on the arrays of an element group and turns those arrays into table rows
 * and replay text. read has to come first: it learns how many user variables the model has,
 * creates the group and records which values are checked after each call. Each evaluation then
 * refills the counters and the material table and updates one layer, with the inputs the caller
 * has just set. The column names and the row values are built by separate methods that must keep
 * the same order. The replay text and the overlay share one key format, so that a saved state can
 * be laid back over a new group.
 */
#include "mat/failure_point.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "mat/driving.hpp"
#include "mat/output.hpp"

namespace zelhost::mat {
namespace {

// The material table: one column of this many integers; entry 111 the failure model
// number, entry 114 the position of its first parameter in UPARAM.
constexpr int table_length = 120;
// Both count from one, so fill subtracts 1: entry 111 is written at integer index 110.
constexpr int entry_model = 111, entry_first_parameter = 114;

// The index counts integers, not doubles, though the block is declared as doubles. With 4-byte
// integers, index 110 is byte 440, the first half of double 55. memcpy writes the integer there
// without accessing a double through an int pointer.
void put_int_at(double* block, int index, int value) {
    std::memcpy(reinterpret_cast<char*>(block) + sizeof(int) * static_cast<std::size_t>(index), &value, sizeof value);
}

}  // namespace

// Carried arguments are the only ones left open to a mapped formula.
bool failure_role_filled(Role role) { return role != Role::carried; }

// The slot line is left out when no slot was named. The formulas are written only for a coupled
// model, and the arguments table only if there is at least one, keyed by the quoted argument
// number.
std::string failure_table(const FailureSetup& setup, bool coupled) {
    std::ostringstream out;
    auto strings = [](const std::vector<std::string>& v) {
        std::string s = "[";
        for (std::size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + toml_string(v[k]);
        return s + "]";
    };
    out << "[failure]\nmodel = " << setup.model << (setup.slot.empty() ? "" : "\nslot = " + toml_string(setup.slot))
        << "\nsi = " << si_lines(setup.si_text) << "\nlayers = " << setup.layers
        << "\nuser_variables = " << setup.user_variables << "\n";
    if (coupled) {
        out << "plastic_strain = " << strings(setup.plastic_strain) << "\n";
        if (!setup.arguments.empty()) {
            out << "arguments = { ";
            for (std::size_t k = 0; k < setup.arguments.size(); ++k)
                out << (k ? ", " : "") << "\"" << setup.arguments[k].first << "\" = " << strings(setup.arguments[k].second);
            out << " }\n";
        }
    }
    return out.str();
}

// The setup is copied, but its family pointer still refers to the caller's object, which must
// outlive this one. group_ stays null until read.
FailurePoint::FailurePoint(const FailureSetup& setup) : setup_(setup) {}

// Needs only the setup, so names are available before read. A shell with two layers and one user
// variable gives epsp_1, epsp_2, activity, failed_layers, uvar_1_1, uvar_2_1. Any change of order
// must be made in values as well.
std::vector<std::string> FailurePoint::columns(const FailureSetup& setup) {
    const bool shell = is_shell(*setup.family);
    std::vector<std::string> c;
    if (shell)
        for (int l = 1; l <= setup.layers; ++l) c.push_back("epsp_" + std::to_string(l));
    else
        c.push_back("epsp");
    c.push_back("activity");
    c.push_back(shell ? "failed_layers" : "deletion_flag");
    for (int l = 1; l <= (shell ? setup.layers : 1); ++l)
        for (int k = 1; k <= setup.user_variables; ++k)
            c.push_back("uvar_" + (shell ? std::to_string(l) + "_" : std::string()) + std::to_string(k));
    return c;
}

ReaderResult FailurePoint::read(const Session& s) {
    ReaderResult r = call_reader(s, *find_reader(setup_.family->reader), setup_.model, "failure", setup_.si_text);
    nuparam_ = r.nuparam;
    nuvar_ = r.count;
    uparam_ = r.uparam;
    // The block must hold both the variables the model declares and those shown as columns, since
    // values reads the latter without looking at nuvar_. With 200 declared and 3 shown it is 200
    // long; with 10 and 3 it is 129.
    const int block = std::max({129, nuvar_, setup_.user_variables});
    group_ = std::make_unique<ElementGroup>(*setup_.family, setup_.model, 1, block, setup_.layers);
    std::copy(uparam_.begin(), uparam_.end(), group_->uparam());
    group_->at(Role::activity)[0] = 1.0;  // intact
    // Takes the first update routine, so the family must list at least one. This name, what_ and
    // slot_ are members because evaluate_layer hands out pointers to them.
    entry_ = setup_.family->update[0].entry;
    what_ = "failure model " + std::to_string(setup_.model);
    slot_ = group_->slot();
    // What each layer's call is checked for: the values the model writes.
    for (int l = 0; l < setup_.layers; ++l) {
        // Each entry pairs a label with a pointer into the group's blocks, so the group must stay
        // in place while outputs_ is in use. The layer is named only if there are several.
        std::vector<OutputValue> out;
        const std::string of = setup_.layers > 1 ? " of layer " + std::to_string(l + 1) : "";
        for (const ArgumentRole& a : setup_.family->arguments) {
            if (a.role == Role::stress || a.role == Role::activity || a.role == Role::failed_layers)
                out.push_back({"argument " + std::to_string(a.position) + " (" + a.name + ")" + (a.per_layer ? of : ""),
                               group_->argument(a.position, l)});
            if (a.role == Role::user_variables)
                for (int k = 0; k < nuvar_; ++k)
                    out.push_back({"argument " + std::to_string(a.position) + " (" + a.name + ") value " +
                                       std::to_string(k + 1) + of,
                                   group_->argument(a.position, l) + k});
        }
        outputs_.push_back(std::move(out));
    }
    // The block is longer than the NUVAR values the model declared (and the columns shown),
    // so the guard zones past it miss a write just past them: those values are watched.
    const int declared = std::max(nuvar_, setup_.user_variables);
    for (const ArgumentRole& a : setup_.family->arguments)
        if (a.role == Role::user_variables)
            for (int l = 0; l < setup_.layers; ++l)
                group_->watch_past(a.position, declared, GuardedBlocks::guard,
                                   "argument " + std::to_string(a.position) + " (" + a.name + ")" +
                                       (setup_.layers > 1 ? ", layer " + std::to_string(l + 1) + "," : ""),
                                   l);
    return r;
}

// Repeated before every layer's call, so whatever a model writes over these entries in one layer
// doesn't reach the next.
void FailurePoint::fill(double time) {
    ElementGroup& g = *group_;
    g.set_int(Role::nel, 1);
    g.set_int(Role::nuvar, nuvar_);
    g.set_int(Role::layers, setup_.layers);
    g.set_int(Role::table_length, table_length);
    g.set_int(Role::material, 1);
    double* table = g.at(Role::material_table);
    put_int_at(table, entry_model - 1, setup_.model);
    // The parameters start at position 1 of UPARAM, as read copied them to its beginning.
    put_int_at(table, entry_first_parameter - 1, 1);
    g.at(Role::time)[0] = time;
}

// The layer's inputs must already be in the group. A false result ends the loop in evaluate, so
// later layers aren't run in that step.
bool FailurePoint::evaluate_layer(RunContext& context, int step, double time, int layer, Failure& failure) {
    return context.call(
        [&] {
            fill(time);
            group_->update(context.session, layer);
        },
        {entry_.c_str(), &slot_, &what_, step, time, 0}, outputs_[static_cast<std::size_t>(layer)], *group_, failure);
}

// Appends in the order of columns. The deletion flag goes through get_int because it is an integer
// stored in a block of doubles, while the failed layer count is read as a double.
void FailurePoint::values(std::vector<double>& row) const {
    const ElementGroup& g = *group_;
    const bool shell = is_shell(*setup_.family);
    for (int l = 0; l < (shell ? setup_.layers : 1); ++l) row.push_back(g.at(Role::plastic_strain, 0, l)[0]);
    row.push_back(g.at(Role::activity)[0]);
    if (shell)
        row.push_back(g.at(Role::failed_layers)[0]);
    else
        row.push_back(get_int(g.at(Role::deletion_flag)));
    for (int l = 0; l < (shell ? setup_.layers : 1); ++l)
        for (int k = 0; k < setup_.user_variables; ++k) row.push_back(g.at(Role::user_variables, 0, l)[k]);
}

// Reads the given snapshot rather than the live group, so it can describe the state before a step
// that has since changed the arrays.
std::string FailurePoint::replay_tables(const ElementGroup::Snapshot& s) const {
    std::ostringstream out;
    out << "\n[replay.failure]\n";
    const std::size_t block = static_cast<std::size_t>(group_->block_values());
    for (int l = 0; l < setup_.layers; ++l)
        for (int k = 1; k <= setup_.family->routine_arguments; ++k) {
            bool per_layer = false;
            for (const ArgumentRole& a : setup_.family->arguments) per_layer = per_layer || (a.position == k && a.per_layer);
            // An argument shared by the layers is written once, with the first layer. Per-layer
            // ones get a key each: argument 12 on layer 2 is "12:2", or plain "12" if there is a
            // single layer.
            if (l > 0 && !per_layer) continue;
            const double* v = group_->argument(s, k, l);
            // Blocks with no used values are left out to keep the file short.
            if (std::size_t n = used_values(v, block)) {
                out << "\"" << k;
                if (per_layer && setup_.layers > 1) out << ":" << l + 1;
                out << "\" = " << (integer_argument(*setup_.family, k) ? toml_integers(v, n) : toml_array(v, n)) << "\n";
            }
        }
    return out.str();
}

// Reads the keys replay_tables writes: "12:2" is argument 12, layer index 1, and "12" means the
// first layer. A key that isn't a number gives 0 from atoi and is skipped like other positions out
// of range. A list shorter than the block leaves the rest as it was, and a longer one is cut.
void FailurePoint::overlay(const std::map<std::string, std::vector<double>>& blocks) {
    const std::size_t size = static_cast<std::size_t>(group_->block_values());
    for (const auto& [key, values] : blocks) {
        std::size_t colon = key.find(':');
        int position = std::atoi(key.substr(0, colon).c_str());
        int layer = colon == std::string::npos ? 1 : std::atoi(key.substr(colon + 1).c_str());
        if (position < 1 || position > setup_.family->routine_arguments || layer < 1 || layer > setup_.layers) continue;
        std::copy_n(values.begin(), std::min(values.size(), size), group_->argument(position, layer - 1));
    }
}

}  // namespace zelhost::mat
