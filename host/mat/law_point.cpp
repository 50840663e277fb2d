/*
 * Holds the arguments of one element for a law routine and drives single stress updates on it. The
 * constructor turns the family's role tables into pointers into group_; fill() writes the inputs
 * through them, update() then calls the routine, and new_stress() reads the answer back. read() or
 * take_parameters() has to come before the first update, since fill() passes on the parameter
 * counts they set. The blocks keep what the routine wrote, so a caller trying another increment
 * from the same state must restore() first, while commit() accepts the result. The remaining code
 * parses and checks state columns and moves states to and from replay tables.
 */
#include "mat/law_point.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "mat/output.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {
namespace {

// One size serves all argument blocks: 129 values, or more if a column reaches further. "53:200"
// gives 0 + 200 = 200, and a named "a=53:150" has first 149 and count 1, so 150.
int block_values_for(const std::vector<StateColumn>& state) {
    int n = 129;
    for (const StateColumn& c : state) n = std::max(n, c.first + c.count);
    return n;
}

// "V57 to V62", "V11, V37, V43 to V47 and V49".
std::string fields_text(const std::vector<int>& fields) {
    std::vector<std::string> runs;
    // Joins neighbours into runs, which works on ascending numbers: 11, 43, 44, 45 become "V11"
    // and "V43 to V45". The index jumps to the start of the next run, so no field is listed twice.
    for (std::size_t k = 0; k < fields.size();) {
        std::size_t end = k;
        while (end + 1 < fields.size() && fields[end + 1] == fields[end] + 1) ++end;
        runs.push_back("V" + std::to_string(fields[k]) + (end > k ? " to V" + std::to_string(fields[end]) : ""));
        k = end + 1;
    }
    std::string out;
    // The last separator is " and ", the earlier ones are commas. The first run has none, so a
    // single run stands alone.
    for (std::size_t k = 0; k < runs.size(); ++k) out += (k == 0 ? "" : k + 1 == runs.size() ? " and " : ", ") + runs[k];
    return out.empty() ? "none" : out;
}

}  // namespace

int component_index(const std::string& name) {
    for (int c = 0; c < 6; ++c)
        if (name == component_names[c]) return c;
    return -1;
}

std::string StateColumn::name(int k) const {
    // A named column holds one value, so its label stands whatever k is. Otherwise value 1 of
    // argument 53 with count 2 is "state_53_2", and a count of 1 drops the suffix.
    if (!label.empty()) return label;
    std::string base = std::string("state_") + (record ? "V" : "") + std::to_string(argument);
    return count == 1 ? base : base + "_" + std::to_string(k + 1);
}

std::string StateColumn::spec() const {
    const std::string where = (record ? "V" : "") + std::to_string(argument);
    // first is an offset from 0 and the text counts from 1, so "eps_p=53:2", parsed to first 1, is
    // written back with :2. An unnamed column writes its count even when that is 1.
    return label.empty() ? where + ":" + std::to_string(count) : label + "=" + where + ":" + std::to_string(first + 1);
}

bool parse_state(const std::string& whole, StateColumn& column) {
    std::size_t at = 0;
    // The column is reset before parsing and filled on the way, so after a false return it may
    // hold part of the text's values. Use it on true alone.
    column = StateColumn{};
    std::string text = whole;
    const std::size_t equals = whole.find('=');
    if (equals != std::string::npos) {
        const std::string name = whole.substr(0, equals);
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
            return false;
        text = whole.substr(equals + 1);
        StateColumn where;
        // The part after the name goes through the same parser. A label coming back means a second
        // '=', as in "a=b=53", and is refused.
        if (!parse_state(text, where) || where.label.size()) return false;
        // NAME=N:K is value K of the block, N alone its first value.
        column = where;
        column.label = name;
        // The inner parse read K as a count, so it is turned into an offset here: "eps_p=53:3"
        // gives first 2, and count then becomes 1.
        column.first = text.find(':') == std::string::npos ? 0 : where.count - 1;
        column.count = 1;
        column.counted = false;  // names one value; declares no count of the law's
        return true;
    }
    if (!text.empty() && text[0] == 'V') {
        column.record = true;
        at = 1;
    }
    std::size_t colon = text.find(':', at);
    // At most six digits are taken, which keeps std::stoi within int. Signs and blanks are
    // refused, and so is 0, because arguments, fields and counts start at 1.
    auto number = [](const std::string& digits, int& value) {
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoi(digits);
        return value > 0;
    };
    // For "V57:6" at is 1 and colon is 3, so the number is the two characters "57". Without a
    // colon the rest of the text is the number.
    if (!number(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at), column.argument))
        return false;
    if (colon != std::string::npos && !number(text.substr(colon + 1), column.count)) return false;
    column.counted = colon != std::string::npos;
    return true;
}

std::string state_error(const Family& family, const StateColumn& c) {
    const std::string name = family.name;
    if (c.record) {
        if (family.record_fields == 0)
            return "--state V" + std::to_string(c.argument) + ": the " + name + " family has no record";
        if (c.argument > family.record_fields)
            return "--state V" + std::to_string(c.argument) + ": the record has fields V1 to V" +
                   std::to_string(family.record_fields);
        // Record fields have a fixed capacity, so the column's last value must lie within it.
        // Blocks of routine arguments differ: they grow with the columns.
        if (c.first + c.count > zeluser_record_capacity)
            return "--state V" + std::to_string(c.argument) + ":" + std::to_string(c.count) + ": a record field holds " +
                   std::to_string(zeluser_record_capacity) + " values";
        return "";
    }
    // Only the argument number is checked here. The count needs no limit, because
    // block_values_for() sizes the blocks to hold the column. The lower bound comes from
    // parse_state(), which refuses 0.
    if (c.argument > family.routine_arguments)
        return "--state " + std::to_string(c.argument) + ": the " + name + " law routine has arguments 1 to " +
               std::to_string(family.routine_arguments);
    return "";
}

// group_ is sized from the member state_, not from the moved-from parameter, so state_ has to stay
// declared before group_ in the class. family_ is a reference: the family must outlive the point.
MaterialPoint::MaterialPoint(const Family& family, int law, double density, std::vector<StateColumn> state)
    : family_(family), law_(law), density_(density), state_(std::move(state)),
      group_(family, law, 1, block_values_for(state_)) {
    // What each call fills, and where: arguments, record fields, header integers.
    for (const ArgumentRole& r : family_.arguments) fills_.push_back({r.role, r.component, group_.argument(r.position), nullptr});
    for (const ArgumentRole& r : family_.fields) fills_.push_back({r.role, r.component, group_.field(r.position), nullptr});
    for (const ArgumentRole& r : family_.headers) fills_.push_back({r.role, r.component, nullptr, group_.header(r.position)});
    // A null entry marks a component the family does not hold. new_stress() tests for it and
    // leaves 0 there, and sound_speed_ is treated the same way.
    for (int c = 0; c < 6; ++c) new_stress_[static_cast<std::size_t>(c)] = group_.at(Role::new_stress, c);
    sound_speed_ = group_.at(Role::sound_speed);

    // Of the family's roles, the new stresses, the sound speed and viscmax are listed as results
    // to check. The other roles are skipped here.
    auto add = [&](const ArgumentRole& r, const double* block, const char* where) {
        if (r.role != Role::new_stress && r.role != Role::sound_speed && r.role != Role::viscmax) return;
        outputs_.push_back({std::string(where) + std::to_string(r.position) + " (" + r.name + ")", block});
    };
    for (const ArgumentRole& r : family_.arguments) add(r, group_.argument(r.position), "argument ");
    for (const ArgumentRole& r : family_.fields) add(r, group_.field(r.position), "record V");
    for (const StateColumn& c : state_) {
        const double* block = c.record ? group_.field(c.argument) : group_.argument(c.argument);
        for (int k = 0; k < c.count; ++k)
            outputs_.push_back({std::string(c.record ? "record V" : "argument ") + std::to_string(c.argument) +
                                    " value " + std::to_string(k + 1) + " (" + c.name(k) + ")",
                                block + k});
    }
}

void MaterialPoint::watch_declared_state() {
    // Past the last value any column of the argument shows, once per argument.
    std::vector<int> watched;
    for (const StateColumn& c : state_) {
        // Record fields are not watched, and neither are columns without a count, such as "53" or
        // a named one, since these say nothing about how many values the law has.
        if (c.record || !c.counted || std::find(watched.begin(), watched.end(), c.argument) != watched.end()) continue;
        watched.push_back(c.argument);
        int extent = c.count;
        // Another column of the same argument may show values further on, and these must stay
        // outside the watched range. With "53:2" and "a=53:5" the extent is max(2, 4 + 1) = 5, so
        // watching starts after the fifth value.
        for (const StateColumn& o : state_)
            if (!o.record && o.argument == c.argument) extent = std::max(extent, o.first + o.count);
        group_.watch_past(c.argument, extent, GuardedBlocks::guard, "argument " + std::to_string(c.argument));
    }
}

std::string MaterialPoint::reader_slot() const {
    const Reader* r = find_reader(family_.reader);
    return r->slot(law_);
}

// The parameters go into UPARAM and the two counts are kept for fill(). A count that does not fit
// is not thrown but added to error_lines, so the caller has to look at the result before the first
// update.
ReaderResult MaterialPoint::read(const Session& s, const std::string& si_text) {
    ReaderResult r = call_reader(s, *find_reader(family_.reader), law_, "mat", si_text, group_.maxuparam());
    std::copy(r.uparam.begin(), r.uparam.end(), group_.uparam());
    nuparam_ = r.nuparam;
    nuvar_ = r.count;
    // The count sizes the law's per-element variables: more than a block holds would be
    // written past it by the first step.
    if (family_.record_fields == 0 && r.count > group_.block_values())
        r.error_lines.push_back(std::string(family_.reader) + " (slot " + find_reader(family_.reader)->slot(law_) +
                                ") set its argument 6 (NUVAR) to " + std::to_string(r.count) + ", above the " +
                                std::to_string(group_.block_values()) + " values per element the driver hands over");
    // A user law's variables travel in the record, one field per value: as many as the
    // host fills and gets back.
    if (const std::vector<int> carried = carried_fields(family_);
        family_.record_fields != 0 && r.count > static_cast<int>(carried.size()))
        r.error_lines.push_back(std::string(family_.reader) + " (slot " + find_reader(family_.reader)->slot(law_) +
                                ") set its argument 6 (NUVAR) to " + std::to_string(r.count) + ", above the " +
                                std::to_string(carried.size()) + " record fields that carry a user law's variables (" +
                                fields_text(carried) + ")");
    return r;
}

// Writes the inputs again before each call, because the blocks live on between calls. A role
// without a case keeps its block as it is, which is how the law's own variables carry over from
// one step to the next.
void MaterialPoint::fill(const Six& deps, double time, double timestep, int step) {
    for (const Fill& f : fills_) {
        auto set_int = [&](int v) {
            if (f.header)
                *f.header = v;
            else
                put_int(f.block, v);
        };
        // Used just by the strain and stress roles, which belong to a component. The other cases
        // must not index with it.
        const std::size_t c = static_cast<std::size_t>(f.component);
        switch (f.role) {
            case Role::nel: set_int(1); break;
            case Role::nuparam: set_int(nuparam_); break;
            case Role::nuvar: set_int(nuvar_); break;
            case Role::step: set_int(step); break;
            case Role::law_number: set_int(law_); break;
            case Role::time: f.block[0] = time; break;
            case Role::timestep: f.block[0] = timestep; break;
            case Role::rho0:
            // Both densities get the starting density and the volume stays 1, whatever strain has
            // been imposed.
            case Role::rho: f.block[0] = density_; break;
            case Role::volume: f.block[0] = 1.0; break;
            case Role::strain_increment: f.block[0] = deps[c]; break;
            case Role::old_stress: f.block[0] = stress_[c]; break;
            case Role::total_strain: f.block[0] = total_strain_[c]; break;
            // An increment of 0.001 over a timestep of 0.5 gives a rate of 0.002. A zero timestep
            // gives 0 instead of a division by zero.
            case Role::strain_rate: f.block[0] = timestep != 0 ? deps[c] / timestep : 0.0; break;
            default: break;  // UPARAM has its own block; the law writes the rest
        }
    }
}

// The old stress comes from stress_, which the call does not change, but the law may overwrite its
// variables in the blocks. Repeating an update from the same state therefore needs a restore() in
// between.
void MaterialPoint::update(const Session& s, const Six& deps, double time, double timestep, int step) {
    fill(deps, time, timestep, step);
    group_.update(s);
}

Six MaterialPoint::new_stress() const {
    Six out{};
    for (std::size_t c = 0; c < 6; ++c)
        if (new_stress_[c]) out[c] = new_stress_[c][0];
    return out;
}

void MaterialPoint::commit() {
    Six s = new_stress();
    // Components the family does not hold keep the stress they were given, rather than being set
    // to the 0 of new_stress(). The law's variables already sit in the blocks and need no copy.
    // The total strain is not advanced here: the caller sets it.
    for (int c : components()) stress_[static_cast<std::size_t>(c)] = s[static_cast<std::size_t>(c)];
}

double MaterialPoint::sound_speed() const { return sound_speed_ ? sound_speed_[0] : 0; }

std::vector<std::string> MaterialPoint::state_names() const {
    std::vector<std::string> names;
    // Same order as state_values(), column by column and value by value, so names and values pair
    // up by position.
    for (const StateColumn& c : state_)
        for (int k = 0; k < c.count; ++k) names.push_back(c.name(k));
    return names;
}

void MaterialPoint::state_values(std::vector<double>& into) const {
    for (const StateColumn& c : state_) {
        const double* block = c.record ? group_.field(c.argument) : group_.argument(c.argument);
        // Appends without clearing. The offset first picks the one value of a named column and is
        // 0 for the others.
        into.insert(into.end(), block + c.first, block + c.first + c.count);
    }
}

void MaterialPoint::set_state_value(const StateColumn& c, int k, double value) {
    double* block = c.record ? group_.field(c.argument) : group_.argument(c.argument);
    block[c.first + k] = value;
}

void MaterialPoint::save(Snapshot& into) const {
    group_.save(into.group);
    // The committed stresses live outside the group and are saved beside it. The total strain is
    // not part of a snapshot, so a caller that restores must set it again if it has changed.
    into.stress = stress_;
}

void MaterialPoint::restore(const Snapshot& snapshot) {
    group_.restore(snapshot.group);
    stress_ = snapshot.stress;
}

void MaterialPoint::overlay(const GivenState& given) {
    const std::size_t block = static_cast<std::size_t>(group_.block_values());
    // Arguments outside the family's range are ignored and long blocks are cut to size. A short
    // block replaces its first values and leaves the rest as they were.
    for (const auto& [k, v] : given.args)
        if (k >= 1 && k <= family_.routine_arguments)
            std::copy_n(v.begin(), std::min(v.size(), block), group_.argument(k));
    for (std::size_t k = 0; k < given.fields.size() && k < static_cast<std::size_t>(family_.record_fields); ++k)
        std::copy_n(given.fields[k].begin(), std::min<std::size_t>(given.fields[k].size(), zeluser_record_capacity),
                    group_.field(static_cast<int>(k) + 1));
    for (std::size_t k = 0; k < given.header.size() && k < static_cast<std::size_t>(family_.header); ++k)
        *group_.header(static_cast<int>(k) + 1) = given.header[k];
    std::copy_n(given.uparam.begin(), std::min<std::size_t>(given.uparam.size(), static_cast<std::size_t>(group_.maxuparam())),
                group_.uparam());
    // Unlike the blocks, the stress is replaced as a whole: a replay state that gives none starts
    // from zero stress.
    stress_ = given.stress;
}

// Copies the whole UPARAM capacity and both counts, so both points need groups of the same
// capacity and the source must have been read first. Nothing else the reader left is carried over.
void MaterialPoint::take_parameters(const MaterialPoint& from) {
    std::copy_n(from.group_.uparam(), group_.maxuparam(), group_.uparam());
    nuparam_ = from.nuparam_;
    nuvar_ = from.nuvar_;
}

std::string MaterialPoint::replay_tables(const Snapshot& s, const std::string& table) const {
    std::ostringstream out;
    const double* uparam = group_.uparam(s.group);
    // These keys open no table of their own: they fall into the one the caller has just started,
    // so the caller writes that heading first. The sub-tables follow after them, since a key
    // written later would belong to a sub-table.
    out << "\nstress = " << toml_array(s.stress.data(), 6) << "\nuparam = "
        << toml_array(uparam, used_values(uparam, static_cast<std::size_t>(group_.maxuparam()))) << "\nheader = [";
    for (std::size_t k = 0; k < s.group.header.size(); ++k) out << (k ? ", " : "") << s.group.header[k];
    out << "]\n\n[" << table << ".arguments]\n";
    const std::size_t block = static_cast<std::size_t>(group_.block_values());
    for (int k = 1; k <= family_.routine_arguments; ++k) {
        const double* v = group_.argument(s.group, k);
        // Blocks without used values are left out. Integer arguments are printed through their own
        // function because put_int() stored them as integers, not as doubles. The keys count from
        // 1, as overlay() expects.
        if (std::size_t n = used_values(v, block))
            out << "\"" << k << "\" = " << (integer_argument(family_, k) ? toml_integers(v, n) : toml_array(v, n)) << "\n";
    }
    out << "\n[" << table << ".fields]\n";
    for (int k = 1; k <= family_.record_fields; ++k) {
        const double* v = group_.field(s.group, k);
        if (std::size_t n = used_values(v, zeluser_record_capacity)) out << "\"" << k << "\" = " << toml_array(v, n) << "\n";
    }
    return out.str();
}

}  // namespace zelhost::mat
