// Reading a test (or replay) file: its TOML, the blocks it hands the routine, the loading,
// the checks and their references, into a TestFile.
#include "mat/checks.hpp"
#include "mat/argument_map_read.hpp"
#include "mat/derived.hpp"
#include "mat/expression.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"
#include "mat/test_file_toml.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "core/capture.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {

namespace {

namespace fs = std::filesystem;
using namespace test_toml;

// [mat_check.off]: check = "why it does not apply to this law", for zelhost mat check.
void read_checks_off(const toml::node& node, std::vector<std::pair<std::string, std::string>>& off) {
    const toml::table* t = node.as_table();
    if (!t) throw Mistake{line_of(node), "mat_check", "wants a table"};
    check_keys(*t, {"off"}, "mat_check.");
    const toml::node* o = t->get("off");
    // A [mat_check] table without off is accepted and switches nothing off.
    if (!o) return;
    if (!o->as_table()) throw Mistake{line_of(*o), "mat_check.off", "wants a table of check = \"reason\""};
    for (auto&& [key, reason] : *o->as_table()) {
        std::optional<std::string> why = reason.value<std::string>();
        // A value that is not a string comes back empty, so a number and an empty string end in
        // the same mistake: no check is switched off without a reason.
        if (!why || why->empty())
            throw Mistake{line_of(reason), "mat_check.off." + std::string(key.str()), "wants the reason, a string"};
        off.push_back({std::string(key.str()), *why});
    }
}

// The times, step counts and repeat of a block.
Block read_times(const toml::table& t, const std::string& prefix) {
    // N times bound N - 1 segments, and b.steps ends up with one count for each of them, whichever
    // way the file writes it. The prefix, such as loading. or loading.block[1]., goes in front of
    // the key in each mistake.
    Block b;
    const toml::node* times = t.get("times");
    if (!times) throw Mistake{line_of(t), prefix + "times", "is missing"};
    b.times = numbers(*times, prefix + "times");
    if (b.times.size() < 2) throw Mistake{line_of(*times), prefix + "times", "wants two times or more"};
    // Written as a negated comparison so that a NaN is refused along with equal and falling times.
    for (std::size_t k = 1; k < b.times.size(); ++k)
        if (!(b.times[k] > b.times[k - 1])) throw Mistake{line_of(*times), prefix + "times", "must increase"};
    const toml::node* steps = t.get("steps");
    if (!steps) throw Mistake{line_of(t), prefix + "steps", "is missing"};
    if (steps->is_integer()) {
        // A single count serves each segment: times = [0, 1, 3] with steps = 10 becomes {10, 10},
        // twenty steps in all, the second ten twice as long as the first.
        b.steps.assign(b.times.size() - 1, static_cast<int>(integer_in(*steps, prefix + "steps", 1, max_steps)));
    } else if (const toml::array* a = steps->as_array()) {
        for (const toml::node& v : *a) {
            if (!v.is_integer()) throw Mistake{line_of(v), prefix + "steps", "wants integers"};
            b.steps.push_back(static_cast<int>(integer_in(v, prefix + "steps", 1, max_steps)));
        }
        // With three times, steps = [10, 40] fits the two segments; one count or three in the
        // array are refused, though a bare integer would be spread over both.
        if (b.steps.size() != b.times.size() - 1)
            throw Mistake{line_of(*steps), prefix + "steps", "wants one count per segment between the times"};
    } else {
        throw Mistake{line_of(*steps), prefix + "steps", "wants an integer or an array of integers"};
    }
    // Left out, repeat is 1, so that the block is run once. It is bounded here on its own; its
    // product with the steps is checked by count_steps.
    b.repeat = integer(t, "repeat", 1, prefix, 1, max_steps);
    return b;
}

// Adds the block's steps to `total`, the steps of the loading so far: a Mistake naming the
// block's key once they pass the most a run takes.
void count_steps(const Block& b, const toml::table& table, const std::string& prefix, std::int64_t& total) {
    // Kept in 64 bits so that the product with repeat is formed in 64 bits too. Segments of 10 and
    // 40 steps repeated 3 times add 150 to total, which the caller carries from block to block.
    std::int64_t steps = 0;
    for (int n : b.steps) steps += n;
    total += steps * b.repeat;
    if (total > max_steps) {
        // Names the key that is the likelier cause. The lookup cannot come back null: a repeat
        // above 1 must have been written in the file, and read_times has already insisted on
        // steps.
        const char* key = b.repeat > 1 ? "repeat" : "steps";
        throw Mistake{line_of(*table.get(key)), prefix + key,
                      "brings the loading to " + std::to_string(total) + " steps; a run takes at most " +
                          std::to_string(max_steps)};
    }
}

// An external variable of a law (a temperature, a field the host computes): a routine
// argument the driver does not fill and no state column names, given a history as argN.
int external_argument(const std::string& key_name, const RunSetup& run, int line, const std::string& key) {
    // Callers pass names that begin with arg, so what follows the third letter is the number. The
    // checks go from the text itself to the routine's range, then to the arguments the driver
    // fills and those that hold state.
    const Family& family = *run.family;
    const std::string digits = key_name.substr(3);
    int position = 0;
    // The order of the tests matters: std::stoi runs only on a text known to be one to six digits,
    // so it can neither throw nor overflow, and position is set before its range is looked at.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (position = std::stoi(digits)) < 1 || position > family.routine_arguments)
        throw Mistake{line, key, std::string("the ") + family.name + " law routine has arguments 1 to " +
                                     std::to_string(family.routine_arguments) + ", not " + digits};
    // Any argument with a listed role is refused here, whatever the role. mapped_argument below is
    // less strict and refuses only the roles the driver fills.
    for (const ArgumentRole& r : family.arguments)
        if (r.position == position)
            throw Mistake{line, key, "argument " + std::to_string(position) + " (" + r.name + ") is the driver's to fill"};
    // A state column can name a record field instead of an argument; its argument number then says
    // nothing, so such columns are passed over.
    for (const StateColumn& c : run.state)
        if (!c.record && c.argument == position)
            throw Mistake{line, key, "argument " + std::to_string(position) + " holds the law's state"};
    return position;
}

// Unknown keys are looked for first, so that a misspelt component is reported rather than left out
// in silence. The times come next, because the length of each history is measured against them.
// With run null, argN counts as an unknown key.
Block read_block(const toml::table& t, const std::string& prefix, const RunSetup* run) {
    for (auto&& [key, node] : t) {
        const std::string name(key.str());
        if (run && name.rfind("arg", 0) == 0) continue;  // an external variable, below
        bool known = false;
        for (const char* k : {"times", "steps", "repeat", "xx", "yy", "zz", "xy", "yz", "zx"}) known = known || name == k;
        if (!known) throw Mistake{line_of(node), prefix + name, "unknown key"};
    }
    Block b = read_times(t, prefix);
    if (run)
        for (auto&& [key, node] : t) {
            const std::string name(key.str());
            if (name.rfind("arg", 0) != 0) continue;
            const int position = external_argument(name, *run, line_of(node), prefix + name);
            std::vector<double> h = numbers(node, prefix + name);
            if (h.size() != b.times.size()) throw Mistake{line_of(node), prefix + name, "wants one value per time"};
            // The name is built again from the number, so arg07 is stored as arg7 and later
            // lookups need to know one spelling only.
            b.inputs.emplace_back("arg" + std::to_string(position), h);
        }
    for (std::size_t c = 0; c < 6; ++c) {
        const toml::node* node = t.get(component_names[c]);
        // A component the block leaves out keeps given[c] false, which tells it apart from one
        // imposed as zero.
        if (!node) continue;
        std::string key = prefix + component_names[c];
        const toml::table* ct = node->as_table();
        if (!ct) throw Mistake{line_of(*node), key, "wants a table such as { strain = [...] } or { stress = [...] }"};
        check_keys(*ct, {"strain", "stress"}, key + ".");
        if (ct->size() != 1)
            throw Mistake{line_of(*node), key, "component given twice: impose its strain or its stress, not both"};
        // The table holds exactly one key by now, and check_keys has let through only strain and
        // stress, so whatever is not stress must be strain and the lookup below cannot be null.
        bool stress = ct->contains("stress");
        const toml::node& values = *ct->get(stress ? "stress" : "strain");
        b.given[c] = true;
        b.history[c].control = stress ? Control::stress : Control::strain;
        b.history[c].values = numbers(values, key + (stress ? ".stress" : ".strain"));
        if (b.history[c].values.size() != b.times.size())
            throw Mistake{line_of(values), key, "wants one value per time"};
    }
    return b;
}

// A [loading] table is one of three things: a named path with its few settings, a list of
// [[loading.block]] tables, or a single block written straight into it. The start time matters to
// the block forms only. The description comes back through the reference.
Loading read_loading(const toml::table& t, double start, std::string& description, const RunSetup* run = nullptr) {
    const std::string prefix = "loading.";
    if (t.contains("path")) {
        check_keys(t, {"path", "steps", "increment", "timestep"}, prefix);
        std::string path = get<std::string>(t, "path", "", prefix, "a string");
        // Asked before the path is built so that the mistake can point at the line of the path
        // key.
        if (!is_named_path(path)) throw Mistake{line_of(*t.get("path")), prefix + "path", "unknown path " + path};
        int steps = integer(t, "steps", 100, prefix, 1, max_steps);
        Loading loading;
        std::string error;
        named_path(path, steps, get<double>(t, "increment", 1e-5, prefix, "a number"),
                   get<double>(t, "timestep", 1e-6, prefix, "a number"), loading, error);
        description = path;
        return loading;
    }
    std::vector<Block> blocks;
    std::int64_t total = 0;  // steps of the blocks so far
    // Each block is counted as soon as it is read, so the mistake about too many steps names the
    // block that passed the limit and not the last one of the file.
    auto add = [&](const toml::table& table, const std::string& block_prefix) {
        blocks.push_back(read_block(table, block_prefix, run));
        count_steps(blocks.back(), table, block_prefix, total);
    };
    if (const toml::node* list = t.get("block")) {
        // Once blocks are listed, the [loading] table may hold nothing else; times or steps beside
        // them would belong to no block.
        check_keys(t, {"block"}, prefix);
        const toml::array* a = list->as_array();
        if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*list), prefix + "block", "wants [[loading.block]] tables"};
        int k = 0;
        for (const toml::node& n : *a) add(*n.as_table(), prefix + "block[" + std::to_string(k++) + "].");
    } else {
        add(t, prefix);
    }
    description = "piecewise loading";
    return from_blocks(blocks, start, description);
}

// A bare file name has an empty parent path, which would not do as a directory, so it becomes the
// current one. Paths written inside a test file are taken from this directory, not from where the
// program was started.
std::string dir_of(const std::string& file) {
    fs::path p = fs::path(file).parent_path();
    return p.empty() ? "." : p.string();
}

// time and the reference column from a CSV with a header line.
void read_reference(Check& c, const std::string& path, int line, const std::string& key) {
    // The path is already resolved against the test file's directory; the mistakes show the
    // shorter text the user wrote. Only the time column and the reference column are kept, as two
    // lists of equal length.
    std::ifstream in(path);
    const std::string& shown = c.reference;  // as the test file gives it
    if (!in) throw Mistake{line, key, "cannot read the reference " + shown};
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    std::stringstream hs(header);
    // Spaces around a name are dropped, and so is a carriage return. Without that, the last column
    // of a file with Windows line ends would be called sig_xx\r and never be found.
    for (std::string n; std::getline(hs, n, ',');) {
        while (!n.empty() && (n.back() == '\r' || n.back() == ' ')) n.pop_back();
        while (!n.empty() && n.front() == ' ') n.erase(0, 1);
        names.push_back(n);
    }
    auto find = [&](const std::string& name) -> std::size_t {
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) throw Mistake{line, key, "the reference " + shown + " has no column " + name};
        return static_cast<std::size_t>(it - names.begin());
    };
    // Both columns are looked up before any row is read, so a wrong column name is reported even
    // when the file has no rows.
    std::size_t tk = find("time"), vk = find(c.reference_column);
    std::string row;
    int number = 1;
    while (std::getline(in, row)) {
        ++number;
        if (row.empty() || row == "\r") continue;
        std::vector<double> values;
        std::stringstream rs(row);
        for (std::string v; std::getline(rs, v, ',');) {
            // A cell that does not convert becomes NaN instead of stopping the read, so a CSV may
            // carry text in columns the check never looks at. A carriage return after the last
            // number is left unread by std::stod.
            try {
                values.push_back(std::stod(v));
            } catch (...) {
                values.push_back(std::nan(""));
            }
        }
        // Guards the two lookups below: tk and vk are positions in the header, so a row at least
        // as long as the header holds both.
        if (values.size() < names.size())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": fewer values than columns"};
        // Equal times pass, so a reference may jump at an instant by giving it two rows; only a
        // time below the one before is refused.
        if (!c.reference_time.empty() && values[tk] < c.reference_time.back())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": time goes backwards"};
        c.reference_time.push_back(values[tk]);
        c.reference_value.push_back(values[vk]);
    }
    if (c.reference_time.empty()) throw Mistake{line, key, "the reference " + shown + " has no rows"};
}

// The routine's input lines: si = [...] or si_file.
std::string read_si(const toml::table& t, const std::string& file, const std::string& prefix, const char* whose) {
    // si comes first, and si_file is read only when it is absent. The word in whose, such as law's
    // or reader's, only completes the message when both are missing.
    if (const toml::node* si = t.get("si")) {
        const toml::array* a = si->as_array();
        if (!a) throw Mistake{line_of(*si), prefix + "si", "wants an array of strings, one per SI line"};
        std::string text;
        for (const toml::node& l : *a) {
            if (!l.is_string()) throw Mistake{line_of(l), prefix + "si", "wants an array of strings, one per SI line"};
            // Each entry becomes one line with its own line end, the last one included: ["a", "b"]
            // gives a\nb\n.
            text += *l.value<std::string>() + "\n";
        }
        return text;
    }
    if (const toml::node* sf = t.get("si_file")) {
        std::string path = get<std::string>(t, "si_file", "", prefix, "a string");
        // Joined to the test file's directory; std::filesystem lets an absolute path replace the
        // directory, so both kinds work.
        path = (fs::path(dir_of(file)) / path).string();
        if (!file_exists(path)) throw Mistake{line_of(*sf), prefix + "si_file", "cannot read " + path};
        return read_file_bytes(path);  // the user's file as it is, whatever its line ends
    }
    throw Mistake{line_of(t), prefix + "si", std::string("is missing: the ") + whose + " input lines (si = [...] or si_file)"};
}

// One formula, or one per layer.
std::vector<std::string> formulas(const toml::node& node, const std::string& key, int layers) {
    // The result has one entry or exactly as many as there are layers, and whoever uses it has to
    // handle both. With 3 layers, one formula or three are accepted and two are not; an empty
    // array is refused like a wrong type.
    std::vector<std::string> out;
    if (node.is_string()) return {*node.value<std::string>()};
    const toml::array* a = node.as_array();
    if (a)
        for (const toml::node& v : *a) {
            if (!v.is_string()) throw Mistake{line_of(v), key, "wants a formula over the columns, or one per layer"};
            out.push_back(*v.value<std::string>());
        }
    if (!a || out.empty()) throw Mistake{line_of(node), key, "wants a formula over the columns, or one per layer"};
    if (out.size() != 1 && static_cast<int>(out.size()) != layers)
        throw Mistake{line_of(node), key, "wants one formula, or one per layer (" + std::to_string(layers) + ")"};
    return out;
}

// A routine argument a test file maps: within the routine's list, and none the driver fills.
int mapped_argument(const std::string& text, const Family& family, int line, const std::string& key,
                    std::set<int>& mapped) {
    // Returns the argument's number and enters it in mapped, which the caller keeps for as long as
    // a repetition should count as a mistake.
    int position = 0;
    // As in external_argument, the digits and their number are checked before the conversion, so
    // std::stoi cannot throw.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        (position = std::stoi(text)) < 1 || position > family.routine_arguments)
        throw Mistake{line, key, std::string(family.update[0].entry) + " hands its routine arguments 1 to " +
                                     std::to_string(family.routine_arguments) + ", not " + text};
    // Only roles the driver fills are closed to the user; a listed argument with another role may
    // still be mapped.
    for (const ArgumentRole& r : family.arguments)
        if (r.position == position && failure_role_filled(r.role))
            throw Mistake{line, key, "argument " + std::to_string(position) + " (" + r.name + ") is the driver's to fill"};
    // TOML refuses the same key twice, but 5 and 05 are different keys for the same argument. The
    // set compares the numbers and finds them.
    if (!mapped.insert(position).second) throw Mistake{line, key, "argument " + std::to_string(position) + " is mapped twice"};
    return position;
}

// The failure model of a test file: the [failure] table of a law test (coupled), or the
// file itself (kind = "failure").
void read_failure(const toml::table& t, const std::string& prefix, const std::string& file, bool coupled,
                  const std::string& family, RunSetup& run, const std::vector<std::string>& law_columns) {
    // Both uses share the first half: family, model number, input lines, layers and user
    // variables. Only a coupled model goes on to the formulas that feed it from the law's columns;
    // alone, it gets its inputs as histories through read_input_block.
    FailureSetup& f = run.failure;
    f.family = find_family(family, Kind::failure);
    if (!f.family) {
        const toml::node* n = t.get("family");
        throw Mistake{n ? line_of(*n) : line_of(t), coupled ? "family" : "family",
                      "wants " + family_names(Kind::failure) + (coupled ? " for a failure model" : "")};
    }
    if (!t.contains("model")) throw Mistake{line_of(t), prefix + "model", "is missing"};
    f.model = integer(t, "model", 4, prefix, int_min, int_max);
    f.slot = get<std::string>(t, "slot", "", prefix, "a string");
    f.si_text = read_si(t, file, prefix, "failure model's");
    const bool shell = is_shell(*f.family);
    f.layers = integer(t, "layers", 1, prefix, 1, int_max);
    // layers is 1 when left out, so any other value must have been written and the lookup of its
    // line cannot be null.
    if (!shell && f.layers != 1) throw Mistake{line_of(*t.get("layers")), prefix + "layers", "a solid has no layers"};
    f.user_variables = integer(t, "user_variables", 0, prefix, 0, 129);
    // The prefix loses its final dot, so a coupled model shows as file:12: failure; a file of its
    // own has an empty prefix and gets the same word.
    f.origin = file + ":" + std::to_string(line_of(t)) + ": " + (prefix.empty() ? "failure" : prefix.substr(0, prefix.size() - 1));
    if (!coupled) return;
    // The formulas are parsed here only to report a mistake with its line in the test file. The
    // parsed form is dropped and the setup keeps the texts.
    auto parse_all = [&](const std::vector<std::string>& texts, int line, const std::string& key) {
        for (const std::string& text : texts) {
            std::string why;
            if (!Expression::parse(text, law_columns, why)) throw Mistake{line, key, why};
        }
    };
    const toml::node* ep = t.get("plastic_strain");
    // Required for a coupled model, because nothing else in the file says which quantity of the
    // law is its plastic strain.
    if (!ep)
        throw Mistake{line_of(t), prefix + "plastic_strain",
                      "is missing: the column or state of the law that feeds the plastic strain"};
    f.plastic_strain = formulas(*ep, prefix + "plastic_strain", f.layers);
    parse_all(f.plastic_strain, line_of(*ep), prefix + "plastic_strain");
    if (const toml::node* an = t.get("arguments")) {
        const toml::table* at = an->as_table();
        if (!at) throw Mistake{line_of(*an), prefix + "arguments", "wants a table of argument = formula"};
        std::set<int> mapped;
        for (auto&& [k, v] : *at) {
            std::string key = prefix + "arguments." + std::string(k.str());
            int position = mapped_argument(std::string(k.str()), *f.family, line_of(v), key, mapped);
            // Stored before it is parsed: the check below reads the formulas back from the entry
            // just added.
            f.arguments.emplace_back(position, formulas(v, key, f.layers));
            parse_all(f.arguments.back().second, line_of(v), key);
        }
    }
}

// The histories of a failure model's inputs: blocks of times, steps and per input one
// value per time (shells: one history for every layer, one per layer, or a name with
// the layer: epsp_2).
Block read_input_block(const toml::table& t, const std::string& prefix, const FailureSetup& f) {
    // Shell inputs are always stored under a name with its layer, so one key may become several
    // entries of b.inputs; a solid's keep the plain name. How the file wrote them, shared, nested
    // or by layer, is no longer visible afterwards.
    const bool shell = is_shell(*f.family);
    Block b = read_times(t, prefix);
    // names holds the stored inputs, layer included, and mapped the argument numbers given for all
    // layers at once. Together they catch an input given twice in two different forms.
    std::set<std::string> names;
    std::set<int> mapped;
    for (auto&& [key, node] : t) {
        std::string name(key.str());
        if (name == "times" || name == "steps" || name == "repeat") continue;
        std::string k = prefix + name;
        int layer = 0;  // 0: every layer
        std::string base = name;
        // Splits a layer off the end of the name: epsp_2 becomes epsp and layer 2, while sig_xx
        // stays whole because xx is not a number. A name that ends in the underscore is not split
        // either. For a solid no suffix is taken, so epsp_2 is an unknown key there.
        std::size_t underscore = name.rfind('_');
        if (shell && underscore != std::string::npos && name.find_first_not_of("0123456789", underscore + 1) == std::string::npos &&
            underscore + 1 < name.size()) {
            // More digits than a layer count holds name no layer either.
            layer = name.size() - underscore - 1 > 9 ? -1 : std::stoi(name.substr(underscore + 1));
            base = name.substr(0, underscore);
            // Catches the -1 of an overlong number along with layers out of range. Layer 0 is
            // refused too, which keeps 0 free to mean every layer.
            if (layer < 1 || layer > f.layers)
                throw Mistake{line_of(node), k, "layer " + name.substr(underscore + 1) + " of " + std::to_string(f.layers)};
        }
        std::string input;
        if (base == "epsp") {
            input = "epsp";
        } else if (base.rfind("sig_", 0) == 0 && component_index(base.substr(4)) >= 0) {
            int c = component_index(base.substr(4));
            // A component can be a valid name and still be one this family's routine does not
            // receive; a shell and a solid need not take the same stresses.
            if (std::find(f.family->components.begin(), f.family->components.end(), c) == f.family->components.end())
                throw Mistake{line_of(node), k, std::string("the ") + f.family->name + " failure routine has no " +
                                                    component_names[c] + " stress"};
            input = base;
        } else if (base.rfind("arg", 0) == 0) {
            // A fresh set for each key, since arg5_1 and arg5_2 name the same argument and are
            // both right. Only names without a layer go into mapped; a clash between names with
            // layers is found when they are stored.
            std::set<int> own;
            int position = mapped_argument(base.substr(3), *f.family, line_of(node), k, own);
            input = "arg" + std::to_string(position);
            if (layer == 0 && !mapped.insert(position).second)
                throw Mistake{line_of(node), k, "argument " + std::to_string(position) + " is mapped twice"};
        } else {
            throw Mistake{line_of(node), k, "unknown key"};
        }
        std::vector<std::vector<double>> per_layer;
        const toml::array* a = node.as_array();
        // A nested array gives one history per layer. It is looked for only where the name has no
        // layer of its own, as a single layer cannot take several histories.
        if (shell && layer == 0 && a && !a->empty() && a->get(0)->is_array()) {
            for (const toml::node& v : *a) per_layer.push_back(numbers(v, k));
            if (static_cast<int>(per_layer.size()) != f.layers)
                throw Mistake{line_of(node), k, "wants one history, or one per layer (" + std::to_string(f.layers) + ")"};
        } else {
            per_layer.push_back(numbers(node, k));
        }
        for (const std::vector<double>& h : per_layer)
            if (h.size() != b.times.size()) throw Mistake{line_of(node), k, "wants one value per time"};
        // With 3 layers, epsp = [0, 0.1] is stored three times, as epsp_1, epsp_2 and epsp_3,
        // while epsp_2 = [0, 0.1] stores the second alone. A solid goes round once.
        for (int l = 1; l <= (shell ? f.layers : 1); ++l) {
            if (layer != 0 && l != layer) continue;
            std::string full = shell ? input + "_" + std::to_string(l) : input;
            // This is where epsp and epsp_2 in one block collide: the first to be read has already
            // stored the name for layer 2.
            if (!names.insert(full).second) throw Mistake{line_of(node), k, full + " is given twice"};
            // A single history is copied to each layer it serves; otherwise the layer's own is
            // taken, with layers counted from 1 and the list from 0.
            b.inputs.emplace_back(full, per_layer.size() == 1 ? per_layer[0] : per_layer[static_cast<std::size_t>(l - 1)]);
        }
    }
    return b;
}

// A block of a spring's loading: times, steps, the histories of the relative motion.
Block read_spring_block(const toml::table& t, const std::string& prefix) {
    // Moved and loaded components are read alike and told apart later by their names. That no
    // component is both is a matter of the whole loading, so it is left to check_spring_control.
    Block b = read_times(t, prefix);
    auto known = [](const char* const (&names)[6], const std::string& name) {
        // name is a std::string, so the comparison is of the letters and not of the pointers in
        // the array.
        return std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; }) !=
               std::end(names);
    };
    for (auto&& [key, node] : t) {
        std::string name(key.str());
        if (name == "times" || name == "steps" || name == "repeat") continue;
        const std::string k = prefix + name;
        if (!known(spring_motion_names, name) && !known(spring_force_names, name))
            throw Mistake{line_of(node), k,
                          "unknown key; a spring is moved by u_x, u_y, u_z, r_x, r_y or r_z, or loaded by f_x, f_y, "
                          "f_z, m_x, m_y or m_z"};
        std::vector<double> h = numbers(node, k);
        if (h.size() != b.times.size()) throw Mistake{line_of(node), k, "wants one value per time"};
        b.inputs.emplace_back(name, h);
    }
    // Times and steps alone would pass the checks above, yet leave the spring with nothing to do.
    // The mistake names the block itself, so the prefix loses its final dot.
    if (b.inputs.empty())
        throw Mistake{line_of(t), prefix.substr(0, prefix.size() - 1),
                      "gives the spring no motion: none of u_x, u_y, u_z, r_x, r_y, r_z (moved) or f_x, f_y, f_z, m_x, "
                      "m_y, m_z (loaded)"};
    return b;
}

// [newton]: the iteration of imposed stresses (laws, with substeps) or forces (springs).
void read_newton(const toml::table& root, RunSetup& run, bool substeps) {
    const toml::node* nt = root.get("newton");
    // Without the table the settings keep the values they already have in run.newton, and the same
    // goes for each key left out of it.
    if (!nt) return;
    const toml::table* t = nt->as_table();
    if (!t) throw Mistake{line_of(*nt), "newton", "wants a table"};
    if (substeps)
        check_keys(*t, {"tolerance", "iterations", "min_substep"}, "newton.");
    else
        check_keys(*t, {"tolerance", "iterations"}, "newton.");
    run.newton.tolerance = get<double>(*t, "tolerance", run.newton.tolerance, "newton.", "a number");
    run.newton.iterations = integer(*t, "iterations", run.newton.iterations, "newton.", 1, int_max);
    // For a spring the key was refused above, so this line leaves min_substep as it was.
    run.newton.min_substep = get<double>(*t, "min_substep", run.newton.min_substep, "newton.", "a number");
}

// The built-in checks of an element, each a few ordinary column checks with their
// tolerances: [[check]] builtin = "patch" (abs, rel and expected_failure, if given, go to
// every check it expands into).
struct BuiltinCheck {
    // Rows that share this name are what a single builtin expands into; the name in the next field
    // tells them apart in the results.
    const char* builtin;
    const char* name;
    const char* column;
    const char* expression;
    // The tolerances a row uses unless the test file gives its own.
    double abs, rel;
};
// A one-sided condition is written as an equality by way of min or max. With dt_element = 2e-6 and
// dt_bound = 1.5e-6 the expected value is min = 1.5e-6 and the check fails; with 1e-6 the expected
// value is the column itself and it holds. The lower bound and the hourglass row work the same way
// with max.
const BuiltinCheck builtin_table[] = {
    // Under a linear field the nodal power is V sigma : D exactly when the element's
    // gradients reproduce the imposed D, whatever its stress.
    {"patch", "the nodal forces cancel along x", "force_sum_x", "0", 1e-9, 0},
    {"patch", "the nodal forces cancel along y", "force_sum_y", "0", 1e-9, 0},
    {"patch", "the nodal forces cancel along z", "force_sum_z", "0", 1e-9, 0},
    {"patch", "the nodal power is the stress power of the imposed rate", "nodal_work", "stress_work", 1e-12, 1e-9},
    {"rigid", "no stress xx", "sig_xx", "0", 1e-9, 0},
    {"rigid", "no stress yy", "sig_yy", "0", 1e-9, 0},
    {"rigid", "no stress zz", "sig_zz", "0", 1e-9, 0},
    {"rigid", "no stress xy", "sig_xy", "0", 1e-9, 0},
    {"rigid", "no stress yz", "sig_yz", "0", 1e-9, 0},
    {"rigid", "no stress zx", "sig_zx", "0", 1e-9, 0},
    {"rigid", "no work of the nodal forces", "nodal_work", "0", 1e-9, 0},
    {"energy", "the work of the nodal forces is the stress work", "nodal_work", "stress_work", 1e-12, 1e-9},
    {"timestep", "the element's time step is not above length over the law's wave speed", "dt_element",
     "min(dt_element, dt_bound)", 0, 1e-9},
    // A time step far below the bound would stall the run as surely as one above it
    // makes it unstable.
    {"timestep", "the element's time step is at least a tenth of that bound", "dt_element",
     "max(dt_element, 0.1 * dt_bound)", 0, 1e-9},
    {"mass", "the element's volume is the host's", "volume", "volume_host", 0, 1e-6},
    {"mass", "the initialisation's nodal masses are rho V", "mass", "mass_host", 0, 1e-6},
    {"hourglass", "the mode does work on the element (at least 1e-9)", "nodal_work", "max(nodal_work, 1e-9)", 0, 0},
};

// Adds one Check for each matching row of the table. They all carry the same group, the position
// of their [[check]] in the file, so they can still be seen as one entry after the expansion.
void builtin_checks(const toml::table& t, const std::string& prefix, const RunSetup& run,
                    const std::vector<std::string>& columns, int group, std::vector<Check>& out) {
    // A name, a column or a reference is refused beside builtin, since the table supplies those
    // itself.
    check_keys(t, {"builtin", "abs", "rel", "expected_failure"}, prefix);
    const std::string name = get<std::string>(t, "builtin", "", prefix, "a string");
    const int line = line_of(*t.get("builtin"));
    if (run.kind != Kind::element)
        throw Mistake{line, prefix + "builtin", "built-in checks are an element's (kind = \"element\")"};
    bool known = false;
    for (const BuiltinCheck& b : builtin_table) {
        if (name != b.builtin) continue;
        known = true;
        Check c;
        c.name = name + ": " + b.name;
        c.column = b.column;
        // A tolerance written in the test file replaces that of each row alike, though the rows
        // may differ among themselves by default: for patch, a given rel also reaches the three
        // force sums, whose own is 0.
        c.abs = get<double>(t, "abs", b.abs, prefix, "a number");
        c.rel = get<double>(t, "rel", b.rel, prefix, "a number");
        c.expected_failure = get<std::string>(t, "expected_failure", "", prefix, "a string");
        c.expression_text = b.expression;
        c.group = group;
        // read_element refuses a written wave speed that is not positive, so a value of 0 here
        // means that none was given and there is no bound to compare with.
        if (name == "timestep" && run.element.wave_speed <= 0)
            throw Mistake{line, prefix + "builtin", "timestep wants wave_speed, the law's wave speed"};
        std::string why;
        c.expression = Expression::parse(c.expression_text, columns, why);
        out.push_back(std::move(c));
    }
    if (!known)
        throw Mistake{line, prefix + "builtin", "wants patch, rigid, energy, timestep, mass or hourglass, not " + name};
}

// A spring component is either moved or loaded through the whole loading: the first key
// of a component that also has the other.
void check_spring_control(const toml::table& loading) {
    // Run after the blocks have been read, so each entry of block is known to be a table and the
    // conversions below cannot give null. Looking at one block at a time would miss a component
    // moved in the first and loaded in the second.
    std::vector<std::pair<const toml::table*, std::string>> tables;
    if (const toml::node* list = loading.get("block")) {
        int k = 0;
        for (const toml::node& n : *list->as_array())
            tables.emplace_back(n.as_table(), "loading.block[" + std::to_string(k++) + "].");
    } else {
        tables.emplace_back(&loading, "loading.");
    }
    for (int c = 0; c < 6; ++c) {
        const toml::node *moved = nullptr, *loaded = nullptr;
        std::string where;
        for (const auto& [t, prefix] : tables) {
            // The first node found is kept, so the mistake points at the earliest place. With u_x
            // in block 0 and f_x in block 1 it names loading.block[1].f_x, because where follows
            // the loaded key only.
            if (const toml::node* n = t->get(spring_motion_names[c]); n && !moved) moved = n;
            if (const toml::node* n = t->get(spring_force_names[c]); n && !loaded) loaded = n, where = prefix;
        }
        if (moved && loaded)
            throw Mistake{line_of(*loaded), where + spring_force_names[c],
                          std::string("the loading moves the spring by ") + spring_motion_names[c] +
                              " as well; a component is either moved or loaded"};
    }
}

// A block of a mapped family's loading: times, steps, the histories the map names.
Block read_named_block(const toml::table& t, const std::string& prefix, const MappedSetup& map) {
    Block b = read_times(t, prefix);
    // The names allowed come from the map, so it has to be read before the loading.
    const std::vector<std::string> names = map.history_names();
    for (auto&& [key, node] : t) {
        std::string name(key.str());
        if (name == "times" || name == "steps" || name == "repeat") continue;
        const std::string k = prefix + name;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string list;
            // Joins the names as a sentence would: two give a or b, three give a, b or c.
            for (std::size_t i = 0; i < names.size(); ++i)
                list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
            throw Mistake{line_of(node), k,
                          "names no input of the map, the buffer or a service" +
                              (list.empty() ? std::string("; they take no history") : "; histories: " + list)};
        }
        std::vector<double> h = numbers(node, k);
        if (h.size() != b.times.size()) throw Mistake{line_of(node), k, "wants one value per time"};
        b.inputs.emplace_back(name, h);
    }
    return b;
}

// An array of N triples of numbers (node positions or velocities, a tensor's rows).
template <std::size_t N>
void read_triples(const toml::node& n, const char* key, const char* wants, std::array<std::array<double, 3>, N>& out) {
    // N follows from the array passed in: 8 for node positions and velocities, 3 for the rows of a
    // tensor. The same wants text serves a wrong count of rows and a wrong length of one row, and
    // only the line differs.
    const toml::array* a = n.as_array();
    if (!a || a->size() != N) throw Mistake{line_of(n), key, wants};
    for (std::size_t k = 0; k < N; ++k) {
        std::vector<double> v = numbers(*a->get(k), key);
        if (v.size() != 3) throw Mistake{line_of(*a->get(k)), key, wants};
        std::copy(v.begin(), v.end(), out[k].begin());
    }
}

// kind = "element": the type, the density, the node positions, the motion.
void read_element(const toml::table& root, RunSetup& run) {
    // Fills the element's part of the setup from the root table. The loading of an element gives
    // times only, so the whole motion comes from here.
    ElementSetup& e = run.element;
    run.family = find_family("solid", Kind::element);
    if (!root.contains("type")) throw Mistake{1, "type", "is missing"};
    e.type = integer(root, "type", 29, "", int_min, int_max);
    if (e.type < 29 || e.type > 31)
        throw Mistake{line_of(*root.get("type")), "type",
                      "user solid type " + std::to_string(e.type) + " reaches no routine; ENG_SUSER runs 29, 30 and 31"};
    e.density = get<double>(root, "density", e.density, "", "a number");
    e.wave_speed = get<double>(root, "wave_speed", 0, "", "a number");
    // The test is on the key as well as the value, because 0 is what an absent key leaves. The
    // negated comparison also refuses NaN.
    if (root.contains("wave_speed") && !(e.wave_speed > 0))
        throw Mistake{line_of(*root.get("wave_speed")), "wave_speed",
                      "wants the law's wave speed, a positive number, not " + number_text(e.wave_speed)};
    // The default is the unit cube: nodes 0 to 3 go round the face z = 0 as (0,0), (1,0), (1,1),
    // (0,1), and nodes 4 to 7 repeat them at z = 1. So k = 6 gives (1, 1, 1).
    for (int k = 0; k < 8; ++k)
        e.nodes[static_cast<std::size_t>(k)] = {double(k == 1 || k == 2 || k == 5 || k == 6),
                                                double(k == 2 || k == 3 || k == 6 || k == 7), double(k >= 4)};
    if (const toml::node* n = root.get("nodes")) {
        read_triples(*n, "nodes", "wants 8 nodes, each [x, y, z]", e.nodes);
        int node = 0;
        // The function also reports which node has the smallest Jacobian, counted from 0, hence
        // the + 1 in the message. A flat element gives 0 and is refused with the inverted ones.
        const double j = smallest_corner_jacobian(e.nodes, node);
        if (!(j > 0))
            throw Mistake{line_of(*n), "nodes",
                          "the element is inverted or flat: the Jacobian at node " + std::to_string(node + 1) + " is " +
                              number_text(j) + ", volume " + number_text(element_volume(e.nodes))};
    }
    if (const toml::node* m = root.get("motion")) {
        const toml::table* t = m->as_table();
        if (!t) throw Mistake{line_of(*m), "motion", "wants a table"};
        // Each of the three is optional and read by itself; what is left out keeps the value the
        // setup started with.
        check_keys(*t, {"translation", "gradient", "nodes"}, "motion.");
        if (const toml::node* nv = t->get("nodes"))
            read_triples(*nv, "motion.nodes", "wants 8 velocities, each [vx, vy, vz]", e.node_velocities);
        if (const toml::node* tr = t->get("translation")) {
            std::vector<double> v = numbers(*tr, "motion.translation");
            if (v.size() != 3) throw Mistake{line_of(*tr), "motion.translation", "wants [vx, vy, vz]"};
            std::copy(v.begin(), v.end(), e.translation.begin());
        }
        if (const toml::node* gn = t->get("gradient"))
            read_triples(*gn, "motion.gradient", "wants three rows of three numbers", e.gradient);
    }
}

// A test of one starter reader: the entry point, its number, SI lines, what to expect.
void read_reader_test(const toml::table& root, const std::string& file, TestFile& test) {
    // Only what is expected of the reader is collected here; nothing is called. Which keys are
    // wanted depends on the reader found: some take a number, some read input lines, and a key
    // that does not fit is a mistake rather than ignored.
    ReaderTest& r = test.reader;
    test.run.title = get<std::string>(root, "title", test.name, "", "a string");
    const toml::node* en = root.get("entry");
    if (!en) throw Mistake{1, "entry", "is missing: the starter entry point, such as ST_LECM"};
    std::string entry = get<std::string>(root, "entry", "", "", "a string");
    r.reader = find_reader(entry);
    std::string known;
    // ST_SINIUSR is left out of the list and refused below even though find_reader may know it, so
    // the message never offers an entry that would be turned down.
    for (const Reader& k : readers())
        if (std::string(k.entry) != "ST_SINIUSR") known += (known.empty() ? "" : ", ") + std::string(k.entry);
    if (!r.reader || entry == "ST_SINIUSR") throw Mistake{line_of(*en), "entry", "wants one of " + known};
    // Readers with a file_number take neither number nor slot, and the two branches further down
    // refuse them. The others must have a number, and where the reader has a naming function,
    // number_refusal gets to judge it.
    if (!r.reader->file_number) {
        if (!root.contains("number")) throw Mistake{line_of(*en), "number", "is missing: the " + std::string(r.reader->what) + " number"};
        r.number = integer(root, "number", 0, "", int_min, int_max);
        r.slot = get<std::string>(root, "slot", "", "", "a string");
        if (r.reader->slot)
            if (std::string refused = number_refusal(r.reader->slot, r.number, r.reader->what, r.slot);
                !refused.empty())
                throw Mistake{line_of(*root.get("number")), "number", refused};
    } else if (const toml::node* n = root.get("number")) {
        throw Mistake{line_of(*n), "number", std::string(r.reader->entry) + " takes no number"};
    } else if (const toml::node* sn = root.get("slot")) {
        throw Mistake{line_of(*sn), "slot", std::string(r.reader->entry) + " takes no number"};
    }
    if (r.reader->si)
        r.si_text = read_si(root, file, "", "reader's");
    else if (const toml::node* n = root.get("si"))
        throw Mistake{line_of(*n), "si", std::string(r.reader->entry) + " reads no SI file"};
    r.maxuparam = integer(root, "maxuparam", 512, "", 1, 100000);
    if (const toml::node* n = root.get("listing")) {
        // The flag is separate from the lines so that an empty listing can be asked for, which is
        // not the same as asking nothing. has_trace and has_services do the same for their keys.
        r.has_listing = true;
        r.listing = strings(*n, "listing");
    } else if (const toml::node* f = root.get("listing_file")) {
        std::string path = (fs::path(dir_of(file)) / get<std::string>(root, "listing_file", "", "", "a string")).string();
        if (!file_exists(path)) throw Mistake{line_of(*f), "listing_file", "cannot read " + path};
        r.has_listing = true;
        // The user's file, with whatever line ends it has.
        r.listing = split_lines(read_file_bytes(path));
        // split_lines leaves the carriage return of a Windows file on each line, and the
        // comparison would then fail on text that looks the same.
        for (std::string& line : r.listing)
            if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (const toml::node* n = root.get("trace")) {
        r.has_trace = true;
        r.trace = strings(*n, "trace");
    }
    const std::vector<std::string> names = reader_value_names(*r.reader);
    if (const toml::node* vn = root.get("value")) {
        const toml::array* a = vn->as_array();
        if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*vn), "value", "wants [[value]] tables"};
        int index = 0;
        for (const toml::node& n : *a) {
            const toml::table& t = *n.as_table();
            std::string prefix = "value[" + std::to_string(index++) + "].";
            check_keys(t, {"name", "argument", "equals", "abs", "rel", "integer"}, prefix);
            ReaderTest::Value v;
            v.argument = get<std::string>(t, "argument", "", prefix, "a string");
            // A missing argument was read as an empty string, which is no name in the list, so
            // both mistakes end here. That is why the line is taken from the key if there is one
            // and from the table if not.
            if (std::find(names.begin(), names.end(), v.argument) == names.end()) {
                std::string list;
                for (const std::string& k : names) list += (list.empty() ? "" : ", ") + k;
                throw Mistake{t.get("argument") ? line_of(*t.get("argument")) : line_of(t), prefix + "argument",
                              std::string(r.reader->entry) + " hands its reader " + list};
            }
            const toml::node* eq = t.get("equals");
            if (!eq) throw Mistake{line_of(t), prefix + "equals", "is missing"};
            // equals = 5 is short for a list of one, so the comparison has a single form to deal
            // with.
            if (eq->is_number())
                v.equals.push_back(*eq->value<double>());
            else
                v.equals = numbers(*eq, prefix + "equals");
            v.abs = get<double>(t, "abs", 0, prefix, "a number");
            v.rel = get<double>(t, "rel", 0, prefix, "a number");
            v.integer = get<bool>(t, "integer", false, prefix, "true or false");
            v.name = get<std::string>(t, "name", v.argument, prefix, "a string");
            r.values.push_back(std::move(v));
        }
    }
    if (const toml::node* sn = root.get("services")) {
        const toml::array* a = sn->as_array();
        if (!a) throw Mistake{line_of(*sn), "services", "wants an array of { slot = N, arguments = [...] }"};
        r.has_services = true;
        int index = 0;
        for (const toml::node& n : *a) {
            const toml::table* t = n.as_table();
            std::string prefix = "services[" + std::to_string(index++) + "].";
            if (!t) throw Mistake{line_of(n), "services", "wants an array of { slot = N, arguments = [...] }"};
            check_keys(*t, {"slot", "arguments"}, prefix);
            ServiceCall c;
            // A missing slot becomes 0, which is none of the recorded services, so the test below
            // reports it as well.
            c.slot = integer(*t, "slot", 0, prefix, int_min, int_max);
            if (c.slot != 19 && c.slot != 21 && c.slot != 50)
                throw Mistake{line_of(*t), prefix + "slot", "the host records services 19, 21 and 50"};
            if (const toml::node* an = t->get("arguments")) {
                const toml::array* a = an->as_array();
                if (!a) throw Mistake{line_of(*an), prefix + "arguments", "wants an array of integers"};
                for (const toml::node& v : *a)
                    c.args.push_back(static_cast<int>(integer_in(v, prefix + "arguments", int_min, int_max)));
            }
            r.services.push_back(c);
        }
    }
}

void read_replay(const toml::table& t, RunSetup& run) {
    check_keys(t, {"step", "time", "strain", "stress", "uparam", "arguments", "fields", "header", "failure", "layer2",
                   "layer3", "layer4", "layer5", "layer6", "layer7", "layer8", "layer9"},
               "replay.");
    // From here on the run starts from a given state, and the loading takes its starting time from
    // it. run.family, and run.failure if there is a failure model, must have been read before,
    // since the argument ranges come from them.
    run.has_start = true;
    ReplayStart& s = run.start;
    s.step = integer(t, "step", 1, "replay.", 1, int_max);
    s.time = get<double>(t, "time", 0, "replay.", "a number");
    // Leaves the target as it is when the key is absent, so a replay need not write out a strain
    // or stress it has nothing to say about.
    auto six = [&](const toml::table& from, const std::string& prefix, const char* key, Six& out) {
        if (const toml::node* n = from.get(key)) {
            std::vector<double> v = numbers(*n, prefix + key);
            if (v.size() != 6) throw Mistake{line_of(*n), prefix + key, "wants six values"};
            std::copy(v.begin(), v.end(), out.begin());
        }
    };
    six(t, "replay.", "strain", s.strain);
    // The block of routine argument `number`: integers where the driver writes integers.
    auto block = [](const Family& family, int number, const toml::node& v, const std::string& key) {
        // Both conditions must hold for the packed integer form: the argument is one the driver
        // writes as integers, and the file gives whole numbers for it. Otherwise the values are
        // read as reals.
        return integer_argument(family, number) && holds_integers(v) ? integer_block(v, key) : numbers(v, key);
    };
    const Family& family = *run.family;
    const std::string arguments_range = std::string("the ") + family.name +
                                        (family.kind == Kind::failure ? " failure" : " law") +
                                        " routine has arguments 1 to " + std::to_string(family.routine_arguments);
    // Reads the state of one point. It serves twice: for the first layer, whose keys stand in
    // [replay] itself, and for each [replay.layerN] table, with the prefix keeping their mistakes
    // apart.
    auto point = [&](const toml::table& from, const std::string& prefix, GivenState& g) {
        six(from, prefix, "stress", g.stress);
        if (const toml::node* n = from.get("uparam")) g.uparam = numbers(*n, prefix + "uparam");
        if (const toml::node* n = from.get("arguments")) {
            if (!n->is_table()) throw Mistake{line_of(*n), prefix + "arguments", "wants a table"};
            for (auto&& [k, v] : *n->as_table()) {
                const std::string key = prefix + "arguments." + std::string(k.str());
                const int number = key_number(std::string(k.str()), v, key, family.routine_arguments, arguments_range);
                g.args[number] = block(family, number, v, key);
            }
        }
        if (const toml::node* n = from.get("fields")) {
            if (!n->is_table()) throw Mistake{line_of(*n), prefix + "fields", "wants a table"};
            // Only the text of a possible mistake, prepared once; a family without a record has no
            // valid field number to offer.
            const std::string range = family.record_fields == 0
                                          ? std::string("the ") + family.name + " family has no record"
                                          : "the record has fields V1 to V" + std::to_string(family.record_fields);
            for (auto&& [k, v] : *n->as_table()) {
                const std::string key = prefix + "fields." + std::string(k.str());
                const auto index =
                    static_cast<std::size_t>(key_number(std::string(k.str()), v, key, family.record_fields, range));
                // Grown only when too short, as the keys need not come in the order of their
                // numbers. V3 alone gives three entries of which the first two stay empty; without
                // the test, a later V2 would cut V3 off again.
                if (g.fields.size() < index) g.fields.resize(index);
                g.fields[index - 1] = numbers(v, key);
            }
        }
        if (const toml::node* n = from.get("header")) {
            const toml::array* a = n->as_array();
            if (!a) throw Mistake{line_of(*n), prefix + "header", "wants an array of integers"};
            for (const toml::node& v : *a)
                g.header.push_back(static_cast<int>(integer_in(v, prefix + "header", int_min, int_max)));
        }
    };
    point(t, "replay.", s.point);
    for (int l = 2; l <= 9; ++l)
        if (const toml::node* n = t.get("layer" + std::to_string(l))) {
            std::string prefix = "replay.layer" + std::to_string(l) + ".";
            if (!n->is_table()) throw Mistake{line_of(*n), prefix, "wants a table"};
            // The first layer is s.point, so layers[0] belongs to layer 2. As l rises the list
            // only grows, its last entry is always layer l, and a layer the file skips keeps an
            // empty state in its place.
            s.layers.resize(static_cast<std::size_t>(l - 1));
            point(*n->as_table(), prefix, s.layers.back());
        }
    if (const toml::node* n = t.get("failure")) {
        if (!n->is_table()) throw Mistake{line_of(*n), "replay.failure", "wants a table"};
        const FailureSetup& f = run.failure;
        if (!f.family) throw Mistake{line_of(*n), "replay.failure", "the test file runs no failure model"};
        const std::string range = std::string("the ") + f.family->name + " failure routine has arguments 1 to " +
                                  std::to_string(f.family->routine_arguments) +
                                  (f.layers > 1 ? ", N:L for layer L of 1 to " + std::to_string(f.layers) : "");
        for (auto&& [k, v] : *n->as_table()) {
            // "N", or "N:L" for a block of layer L.
            const std::string name(k.str()), key = "replay.failure." + name;
            // For 12:3, the part before the colon is argument 12 and the part after it layer 3.
            // Without a colon find gives npos, and substr then takes the whole name.
            const std::size_t colon = name.find(':');
            const int number = key_number(name.substr(0, colon), v, key, f.family->routine_arguments, range);
            // Called for its range check alone. The block is stored under the whole text, so
            // argument and layer are taken apart again by whoever reads it.
            if (colon != std::string::npos) key_number(name.substr(colon + 1), v, key, f.layers, range);
            s.failure[name] = block(*f.family, number, v, key);
        }
    }
}

}  // namespace

// The order of the stages matters. The kind fixes which keys are allowed; its own part sets the
// family and the columns; the replay gives the starting time the loading needs; the plots and
// checks come last because they name columns. A mistake anywhere ends the reading with false and a
// text in error, and test may then be partly filled.
bool load_test(const std::string& file, TestFile& test, std::string& error) {
    test = TestFile{};
    test.file = file;
    test.name = fs::path(file).stem().string();
    toml::table root;
    try {
        root = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        std::string what(e.description());
        // TOML itself refuses a key given twice; say it in the test file's terms.
        std::size_t quote = what.find('\'');
        // Takes the key from between the first pair of quotes in the parser's text, so a complaint
        // that quotes 'density' becomes density: given twice. If there are no quotes, the parser's
        // own words are kept.
        if (what.find("redefine") != std::string::npos && quote != std::string::npos)
            what = what.substr(quote + 1, what.find('\'', quote + 1) - quote - 1) + ": given twice";
        error = file + ":" + std::to_string(e.source().begin.line) + ": " + what;
        return false;
    }
    try {
        RunSetup& run = test.run;
        // A file without kind is a law test, so the key can be left out of the most ordinary
        // files.
        std::string kind = get<std::string>(root, "kind", "law", "", "a string");
        if (kind == "law") {
            run.kind = Kind::law;
            check_keys(root, {"title", "kind", "family", "law", "slot", "si", "si_file", "density", "state", "initial",
                              "loading", "newton", "check", "plot", "replay", "failure", "mat_check"}, "");
        } else if (kind == "failure") {
            run.kind = Kind::failure;
            check_keys(root, {"title", "kind", "family", "model", "slot", "si", "si_file", "layers", "user_variables", "loading",
                              "check", "plot", "replay"}, "");
        } else if (kind == "element") {
            run.kind = Kind::element;
            check_keys(root, {"title", "kind", "type", "density", "wave_speed", "nodes", "motion", "loading", "check", "plot"},
                       "");
        } else if (kind == "spring") {
            run.kind = Kind::spring;
            check_keys(root, {"title", "kind", "type", "loading", "newton", "check", "plot"}, "");
        } else if (find_mapped_family(kind) || kind == "mapped") {
            // kind = "mapped" names its entry point: the map serves any family whose
            // arguments the library only hands on.
            const MappedFamily* mf = find_mapped_family(kind);
            // Null here means the kind is the word mapped itself, as the branch is otherwise
            // entered only for a kind that was found. Such a file has to name its entry; a kind
            // with its own family already fixes it and may not.
            if (!mf) {
                const toml::node* en = root.get("entry");
                if (!en) throw Mistake{1, "entry", "is missing: kind = \"mapped\" runs " + mapped_entries()};
                mf = find_mapped_entry(get<std::string>(root, "entry", "", "", "a string"));
                if (!mf) throw Mistake{line_of(*en), "entry", "wants " + mapped_entries()};
            } else if (const toml::node* en = root.get("entry")) {
                throw Mistake{line_of(*en), "entry", "kind = \"" + kind + "\" takes no entry; it runs " + mf->entry};
            }
            run.kind = Kind::mapped;
            run.mapped.family = mf;
            run.family = find_family(mf->name, Kind::mapped);
            check_keys(root, {"title", "kind", "entry", "type", "argument", "services", "buffer", "input", "si",
                              "si_file", "loading", "check", "plot"}, "");
        } else if (kind == "reader") {
            run.kind = Kind::reader;
            check_keys(root, {"title", "kind", "entry", "number", "slot", "si", "si_file", "maxuparam", "listing",
                              "listing_file", "trace", "value", "services"}, "");
        } else {
            // The default is law, which the first branch takes, so arriving here means the key was
            // written and its line can be looked up.
            throw Mistake{line_of(*root.get("kind")), "kind", "wants law, failure, element, spring, sensor, window, interface, mapped or reader, not " + kind};
        }
        // A reader test has no loading, columns or plots, so it is finished before any of them is
        // asked for.
        if (run.kind == Kind::reader) {
            read_reader_test(root, file, test);
            return true;
        }
        run.title = get<std::string>(root, "title", test.name, "", "a string");
        std::string family = get<std::string>(root, "family", "solid", "", "a string");
        if (run.kind == Kind::mapped) {
            // The map reader throws a type of its own, which the handler at the end would not
            // catch; it is passed on as a Mistake with the same line, key and text.
            try {
                read_argument_map(root, file, run.mapped);
            } catch (const MapMistake& m) {
                throw Mistake{m.line, m.key, m.what};
            }
            // The input lines are optional for a mapped family that has a starter reader, and
            // become an empty text when left out. Without a reader, si is a mistake because no one
            // would read it.
            if (!run.mapped.family->readers.empty())
                run.mapped.si_text = root.contains("si") || root.contains("si_file") ? read_si(root, file, "", "starter's") : "";
            else if (const toml::node* si = root.get("si"))
                throw Mistake{line_of(*si), "si", std::string("the ") + kind + " has no starter call here"};
        } else if (run.kind == Kind::element) {
            read_element(root, run);
        } else if (run.kind == Kind::spring) {
            run.family = find_family("spring", Kind::spring);
            if (!root.contains("type")) throw Mistake{1, "type", "is missing"};
            run.spring_type = integer(root, "type", 29, "", int_min, int_max);
            const int t = run.spring_type;
            // Asked before the range, so that such a type gets its particular reason and not the
            // general message.
            if (spring_without_engine_routine(t))
                throw Mistake{line_of(*root.get("type")), "type", spring_without_engine_routine_reason(t)};
            if (t < 29 || t > 31)
                throw Mistake{line_of(*root.get("type")), "type",
                              "spring type " + std::to_string(t) + " reaches no routine; ENG_RUSER runs 29, 30 and 31"};
            read_newton(root, run, false);
        } else if (run.kind == Kind::law) {
            run.family = find_family(family, Kind::law);
            if (!run.family)
                throw Mistake{line_of(*root.get("family")), "family", "wants " + family_names(Kind::law)};
            if (!root.contains("law")) {
                // Without a law, a [failure] table most likely means the wrong kind of file, so
                // this is explained before falling back on the plain message about the missing
                // key.
                if (const toml::node* fn = root.get("failure"))
                    throw Mistake{line_of(*fn), "failure",
                                  "a failure model is coupled to a law, and the file names none (law = N); "
                                  "kind = \"failure\" runs a model alone"};
                throw Mistake{1, "law", "is missing"};
            }
            run.law = integer(root, "law", 29, "", int_min, int_max);
            run.slot = get<std::string>(root, "slot", "", "", "a string");
            run.density = get<double>(root, "density", 7.8e-9, "", "a number");
            run.si_text = read_si(root, file, "", "law's");
            if (const toml::node* st = root.get("state")) {
                // state = ["53:2", "eps_p=53:1"], or [state] eps_p = "53:1": value 1 of argument 53, named.
                auto add = [&](const toml::node& s, const std::string& key, const std::string& name) {
                    StateColumn c;
                    // The table form is turned into the array form, name=value, so one parser
                    // handles both: eps_p = "53:1" under [state] is read as eps_p=53:1.
                    if (!s.is_string() || !parse_state(name.empty() ? *s.value<std::string>() : name + "=" + *s.value<std::string>(), c))
                        throw Mistake{line_of(s), key,
                                      name.empty() ? "wants strings N, N:K, VN, VN:K or NAME=N:K"
                                                   : "wants a string N:K or VN:K (value K of argument N or field VN), and a name of letters, digits and _"};
                    std::string why = state_error(*run.family, c);
                    // The first word of the message is dropped, since the mistake already says
                    // which key it concerns. A message without a space is kept whole, because npos
                    // + 1 is 0.
                    if (!why.empty()) throw Mistake{line_of(s), key, why.substr(why.find(' ') + 1)};
                    run.state.push_back(c);
                    // Looks at the names of the whole run, so the new column must have been added
                    // before the call for a clash with it to show.
                    why = state_names_error(run);
                    if (!why.empty()) throw Mistake{line_of(s), key, why};
                };
                if (const toml::table* t = st->as_table()) {
                    for (auto&& [k, v] : *t) add(v, "state." + std::string(k.str()), std::string(k.str()));
                } else if (const toml::array* a = st->as_array()) {
                    for (const toml::node& s : *a) add(s, "state", "");
                } else {
                    throw Mistake{line_of(*st), "state", "wants an array of strings such as \"53:2\", or a [state] table"};
                }
            }
            if (const toml::node* in = root.get("initial")) {
                const toml::table* t = in->as_table();
                if (!t) throw Mistake{line_of(*in), "initial", "wants a table of column = value"};
                for (auto&& [k, v] : *t) {
                    const std::string key = "initial." + std::string(k.str());
                    if (!v.is_number()) throw Mistake{line_of(v), key, "wants a number"};
                    // Judged against the run as read so far, which is why [initial] comes after
                    // state: a named state column must already exist to be given a value.
                    std::string why = initial_error(run, std::string(k.str()));
                    if (!why.empty()) throw Mistake{line_of(v), key, why};
                    run.initial.emplace_back(std::string(k.str()), *v.value<double>());
                }
            }
            read_newton(root, run, true);
            if (const toml::node* mn = root.get("mat_check")) read_checks_off(*mn, test.checks_off);
            if (const toml::node* fn = root.get("failure")) {
                const toml::table* t = fn->as_table();
                if (!t) throw Mistake{line_of(*fn), "failure", "wants a table"};
                check_keys(*t, {"model", "slot", "si", "si_file", "layers", "user_variables", "plastic_strain", "arguments"},
                           "failure.");
                // A shell law takes the shell failure routine, a solid law the solid one.
                read_failure(*t, "failure.", file, true, run.family->solid_twin ? "shell" : "solid", run,
                             run_columns(run));
                // Set only now, so the columns handed over above were named while the run was not
                // yet coupled. The columns for plots and checks are asked for later, with the flag
                // set.
                run.coupled = true;
            }
        } else {
            // The file itself is the model's table, hence the empty prefix, and there are no law
            // columns to check formulas against.
            read_failure(root, "", file, false, family, run, {});
            // The stages below look at run.family whatever the kind, so a model run alone puts its
            // family there too.
            run.family = run.failure.family;
        }
        // After the family, which gives the argument ranges, and before the loading, which begins
        // at the time given here. Only the law and failure kinds let the key through.
        if (const toml::node* r = root.get("replay")) {
            const toml::table* t = r->as_table();
            if (!t) throw Mistake{line_of(*r), "replay", "wants a table"};
            read_replay(*t, run);
        }
        const toml::node* ln = root.get("loading");
        if (!ln || !ln->is_table()) throw Mistake{ln ? line_of(*ln) : 1, "loading", ln ? "wants a table" : "is missing"};
        std::string description;
        if (run.kind == Kind::law) {
            // The run itself is passed so that the blocks may give histories for the law's
            // external arguments.
            run.loading = read_loading(*ln->as_table(), run.has_start ? run.start.time : 0, description, &run);
        } else if (run.kind == Kind::element) {
            const toml::table& lt = *ln->as_table();
            // The motion of an element stands outside the loading, so this table may only cut the
            // time into steps.
            check_keys(lt, {"times", "steps", "repeat"}, "loading.");
            std::vector<Block> blocks = {read_times(lt, "loading.")};
            std::int64_t total = 0;
            count_steps(blocks[0], lt, "loading.", total);
            description = "imposed nodal motion";
            run.loading = from_blocks(blocks, 0, description);
        } else {
            const toml::table& lt = *ln->as_table();
            std::vector<Block> blocks;
            std::int64_t total = 0;
            // The reader of a block depends on the kind; counting the steps and numbering the
            // blocks is the same for all three. Mapped names are checked against the map, and a
            // failure model's against its family and layers.
            auto add = [&](const toml::table& table, const std::string& prefix) {
                blocks.push_back(run.kind == Kind::spring   ? read_spring_block(table, prefix)
                                 : run.kind == Kind::mapped ? read_named_block(table, prefix, run.mapped)
                                                            : read_input_block(table, prefix, run.failure));
                count_steps(blocks.back(), table, prefix, total);
            };
            if (const toml::node* list = lt.get("block")) {
                check_keys(lt, {"block"}, "loading.");
                const toml::array* a = list->as_array();
                if (!a || !a->is_array_of_tables())
                    throw Mistake{line_of(*list), "loading.block", "wants [[loading.block]] tables"};
                int k = 0;
                for (const toml::node& n : *a) add(*n.as_table(), "loading.block[" + std::to_string(k++) + "].");
            } else {
                add(lt, "loading.");
            }
            // Needs the tables already checked by add, as it goes through them again without
            // testing their types.
            if (run.kind == Kind::spring) check_spring_control(lt);
            description = run.kind == Kind::spring ? "imposed relative motion" : "piecewise inputs";
            run.loading = from_blocks(blocks, run.has_start ? run.start.time : 0, description);
            // Asked of the joined loading, not of each block. An input that the map, the buffer or
            // a service relies on would otherwise have no value to take during the run.
            if (run.kind == Kind::mapped)
                for (const std::string& h : run.mapped.needed_histories())
                    if (std::find(run.loading.inputs.begin(), run.loading.inputs.end(), h) == run.loading.inputs.end())
                        throw Mistake{line_of(*ln), "loading",
                                      "gives no history of " + h + ", which the map, buffer or services ask for"};
        }
        // Kept so that a fault found only while running can still point at the loading in the
        // file, as the spring scheme does when forces cannot be imposed.
        run.loading_origin = file + ":" + std::to_string(line_of(*ln)) + ": loading";
        run.loading.description = description;
        if (run.loading.steps.empty()) throw Mistake{line_of(*ln), "loading", "holds no step"};

        // Taken once everything that adds columns has been read. Plots and checks are held to this
        // one list, so a name accepted in one is accepted in the other.
        std::vector<std::string> columns = with_derived(run_columns(run));
        const char* pairs_wanted = run.kind == Kind::law ? "wants pairs of columns such as xx:xx,yy:xx or q:time"
                                                         : "wants pairs of columns such as activity:epsp";
        const toml::node* pn = root.get("plot");
        // An array must be [[plot]] tables; a string, or no key at all, goes to the other branch,
        // where the default is filled in.
        if (const toml::array* list = pn ? pn->as_array() : nullptr) {
            // [[plot]]: x = "column", y = "column" or ["column", ...], title = "..."
            if (!list->is_array_of_tables() || list->empty())
                throw Mistake{line_of(*pn), "plot", "wants a string of pairs or [[plot]] tables"};
            int index = 0;
            for (const toml::node& n : *list) {
                const toml::table& t = *n.as_table();
                const std::string prefix = "plot[" + std::to_string(index++) + "].";
                check_keys(t, {"x", "y", "title"}, prefix);
                Plot plot;
                plot.title = get<std::string>(t, "title", "", prefix, "a string");
                if (!t.contains("x")) throw Mistake{line_of(t), prefix + "x", "is missing: the column along the x axis"};
                if (!t.contains("y")) throw Mistake{line_of(t), prefix + "y", "is missing: the column or columns to draw"};
                std::string x = get<std::string>(t, "x", "", prefix, "a string");
                std::vector<std::string> ys;
                const toml::node& yn = *t.get("y");
                // A single name and a list of names end up in the same list, and each becomes one
                // pair of the same plot.
                if (yn.is_string()) ys.push_back(*yn.value<std::string>());
                else ys = strings(yn, prefix + "y");
                if (ys.empty()) throw Mistake{line_of(yn), prefix + "y", "wants a column or an array of columns"};
                for (const std::string& y : ys) {
                    PlotPairs one;
                    // The pair is put together as y:x, so y = "sig_xx" with x = "time" is parsed
                    // as sig_xx:time. A colon or comma inside y would be taken for more pairs, so
                    // it is refused before the parser sees it.
                    if (y.find_first_of(":,") != std::string::npos || !parse_plot(y + ":" + x, one, columns)) {
                        // To find which of the two names is wrong, x is tried against itself: if
                        // that fails, x is to blame, otherwise y.
                        const bool bad_x = !parse_plot(x + ":" + x, one, columns);
                        throw Mistake{line_of(bad_x ? *t.get("x") : yn), prefix + (bad_x ? "x" : "y"),
                                      "no column is named " + (bad_x ? x : y)};
                    }
                    plot.pairs.push_back(one[0]);
                }
                test.plots.push_back(std::move(plot));
            }
        } else {
            std::string plot = get<std::string>(root, "plot", run.kind == Kind::law ? "xx:xx" : default_plot(run), "", "a string");
            Plot one;
            if (!parse_plot(plot, one.pairs, columns)) throw Mistake{line_of(*pn), "plot", pairs_wanted};
            test.plots.push_back(std::move(one));
        }
        // The pairs of the first plot are also kept by themselves. There is always a first one: an
        // empty [[plot]] list was refused, and the other branch adds exactly one.
        test.plot = test.plots[0].pairs;

        if (const toml::node* cn = root.get("check")) {
            const toml::array* a = cn->as_array();
            if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*cn), "check", "wants [[check]] tables"};
            int index = 0;
            for (const toml::node& n : *a) {
                const toml::table& t = *n.as_table();
                std::string prefix = "check[" + std::to_string(index++) + "].";
                if (t.contains("builtin")) {
                    // index has already moved on to the next entry when the prefix was built, so
                    // index - 1 is the number of this one.
                    builtin_checks(t, prefix, run, columns, index - 1, test.checks);
                    continue;
                }
                check_keys(t, {"name", "column", "reference", "reference_column", "expression", "abs", "rel",
                               "expected_failure", "builtin"},
                           prefix);
                Check c;
                c.column = get<std::string>(t, "column", "", prefix, "a string");
                if (c.column.empty()) throw Mistake{line_of(t), prefix + "column", "is missing"};
                // Caught now rather than after the run. dt_bound gets an extra hint, because for
                // an element the usual reason for its absence is a missing wave_speed.
                if (std::find(columns.begin(), columns.end(), c.column) == columns.end())
                    throw Mistake{line_of(*t.get("column")), prefix + "column",
                                  "no CSV column is named " + c.column +
                                      (run.kind == Kind::element && c.column == "dt_bound"
                                           ? " (it wants wave_speed, the law's wave speed)"
                                           : "")};
                c.abs = get<double>(t, "abs", 0, prefix, "a number");
                c.rel = get<double>(t, "rel", 1e-12, prefix, "a number");
                c.expected_failure = get<std::string>(t, "expected_failure", "", prefix, "a string");
                c.reference = get<std::string>(t, "reference", "", prefix, "a string");
                c.expression_text = get<std::string>(t, "expression", "", prefix, "a string");
                // The two are equal when both are empty and when both are given, so this one
                // comparison refuses no source of expected values as well as two.
                if (c.reference.empty() == c.expression_text.empty())
                    throw Mistake{line_of(t), prefix + "reference", "a check wants a reference CSV or an expression, one of them"};
                if (!c.reference.empty()) {
                    // The reference is assumed to call its column as the run does; the key is
                    // needed only where the names differ.
                    c.reference_column = get<std::string>(t, "reference_column", c.column, prefix, "a string");
                    read_reference(c, (fs::path(dir_of(file)) / c.reference).string(), line_of(*t.get("reference")),
                                   prefix + "reference");
                } else {
                    std::string why;
                    // The parsed form is kept in the check along with its text, and a name that is
                    // not a column is reported here with the line of the expression.
                    c.expression = Expression::parse(c.expression_text, columns, why);
                    if (!c.expression) throw Mistake{line_of(*t.get("expression")), prefix + "expression", why};
                }
                // A check without a name is called after what it compares, such as sig_xx against
                // 0, so that it can still be recognised in the results.
                c.name = get<std::string>(t, "name", c.column + " against " + (c.reference.empty() ? c.expression_text : c.reference), prefix, "a string");
                test.checks.push_back(std::move(c));
            }
        }
    } catch (const Mistake& m) {
        // All mistakes take the same shape, such as test.toml:12: loading.times: must increase,
        // with the file first and then the line, as editors expect it.
        error = file + ":" + std::to_string(m.line) + ": " + m.key + ": " + m.what;
        return false;
    }
    return true;
}

}  // namespace zelhost::mat
