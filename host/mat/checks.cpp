/*
 * Turns a TOML test file into a run and its checks, compares the run's columns with what the
 * checks expect, and writes the outcomes as JUnit XML. load_test picks the reader functions by the
 * file's kind; they fill a shared RunSetup in a fixed order, because later parts such as replay,
 * loading, plot and checks need the family, the layers and the columns set earlier. A reader
 * function reports a mistake by throwing a Mistake, which load_test alone catches and turns into
 * one line of text. evaluate and reference_curves then work on the loaded checks and a finished
 * run, and both get their expected values from an expression or by interpolating a reference.
 */
#include "mat/checks.hpp"
#include "mat/expression.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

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

#include "zelhost/capture.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {

namespace {

namespace fs = std::filesystem;

// A mistake in a test file, with its line.
struct Mistake {
    // The line in the test file, counted from 1; where a whole key is missing from the root, 1 is
    // used.
    int line;
    // `key` is the full path, such as "loading.steps", and `what` the complaint. load_test joins
    // them as file:line: key: what.
    std::string key, what;
};

// Needs a node that came from the parsed file, so the callers take it from a key known to be there
// or fall back to the enclosing table.
int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Reading the known keys one by one would pass over a misspelt one in silence, so each table is
// held against its list first. The error names the unknown key with its prefix and its own line.
void check_keys(const toml::table& table, std::initializer_list<const char*> allowed, const std::string& prefix) {
    for (auto&& [key, node] : table) {
        bool known = false;
        for (const char* a : allowed) known = known || key.str() == a;
        if (!known) throw Mistake{line_of(node), prefix + std::string(key.str()), "unknown key"};
    }
}

// [mat_check.off]: check = "why it does not apply to this law", for zelhost mat check.
void read_checks_off(const toml::node& node, std::vector<std::pair<std::string, std::string>>& off) {
    const toml::table* t = node.as_table();
    if (!t) throw Mistake{line_of(node), "mat_check", "wants a table"};
    check_keys(*t, {"off"}, "mat_check.");
    const toml::node* o = t->get("off");
    // A [mat_check] table without `off` is allowed and switches nothing off.
    if (!o) return;
    if (!o->as_table()) throw Mistake{line_of(*o), "mat_check.off", "wants a table of check = \"reason\""};
    for (auto&& [key, reason] : *o->as_table()) {
        // value<std::string>() is empty for a node that is not a string, so one test catches a
        // wrong type and a blank reason. The check's name is stored as written; it is not compared
        // with a list here.
        std::optional<std::string> why = reason.value<std::string>();
        if (!why || why->empty())
            throw Mistake{line_of(reason), "mat_check.off." + std::string(key.str()), "wants the reason, a string"};
        off.push_back({std::string(key.str()), *why});
    }
}

// An absent key gives the fallback, while a key of the wrong type is a Mistake and does not fall
// back. `type` is the wording put after "wants".
template <class T>
T get(const toml::table& table, const char* key, T fallback, const std::string& prefix, const char* type) {
    const toml::node* node = table.get(key);
    if (!node) return fallback;
    std::optional<T> v = node->value<T>();
    // value<T>() makes conversions of its own, such as 2.0 to the integer 2, so the TOML type is
    // tested as well. is_number covers integers and floats, so `abs = 1` is a fine double, whereas
    // `2.0` is not an integer.
    if constexpr (std::is_same_v<T, double>) {
        if (!node->is_number()) v.reset();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!node->is_integer()) v.reset();
    }
    if (!v) throw Mistake{line_of(*node), prefix + key, std::string("wants ") + type};
    return *v;
}

// An integer from `low` to `high`, which what it is read into holds, or a Mistake naming
// the key: a value out of range is never cut to another.
std::int64_t integer_in(const toml::node& node, const std::string& key, std::int64_t low, std::int64_t high) {
    if (!node.is_integer()) throw Mistake{line_of(node), key, "wants an integer"};
    // The value stays 64 bits wide until both bounds have been tested. Cast first, 4294967325
    // (2^32 + 29) would become 29 and pass for a valid number.
    const std::int64_t v = *node.value<std::int64_t>();
    if (v < low) throw Mistake{line_of(node), key, "must be " + std::to_string(low) + " or more, not " + std::to_string(v)};
    if (v > high) throw Mistake{line_of(node), key, "must be at most " + std::to_string(high) + ", not " + std::to_string(v)};
    return v;
}
// Reads an optional integer key. The range applies to a value that is given; the fallback is
// returned as it is, so it must suit the caller. `low` and `high` have to lie within int for the
// cast to keep the value.
int integer(const toml::table& table, const char* key, int fallback, const std::string& prefix, std::int64_t low,
            std::int64_t high) {
    const toml::node* node = table.get(key);
    return node ? static_cast<int>(integer_in(*node, prefix + key, low, high)) : fallback;
}
// The limits of int, widened to 64 bits so that they can be passed as the bounds of integer_in.
constexpr std::int64_t int_min = std::numeric_limits<int>::min(), int_max = std::numeric_limits<int>::max();

// The number of a key of [replay.arguments] or [replay.fields]: 1 to `count`.
int key_number(const std::string& text, const toml::node& value, const std::string& key, int count,
               const std::string& range) {
    // Nine digits make at most 999999999, which an int holds, so stoi cannot throw. Text that is
    // not a plain number becomes 0 and is refused with the same message as a number out of range.
    // Leading zeros are accepted: "03" is 3.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    const int number = digits ? std::stoi(text) : 0;
    if (number < 1 || number > count) throw Mistake{line_of(value), key, range};
    return number;
}

// Integers in the array are widened to double. An empty array gives an empty vector, so a caller
// that needs a certain length must test the size itself.
std::vector<double> numbers(const toml::node& node, const std::string& key) {
    const toml::array* a = node.as_array();
    if (!a) throw Mistake{line_of(node), key, "wants an array of numbers"};
    std::vector<double> out;
    for (const toml::node& v : *a) {
        if (!v.is_number()) throw Mistake{line_of(v), key, "wants an array of numbers"};
        out.push_back(*v.value<double>());
    }
    return out;
}

// The block of an integer argument from the 32-bit integers it holds (toml_integers); a
// replay file written before held the block as doubles, which numbers() reads.
std::vector<double> integer_block(const toml::node& node, const std::string& key) {
    const toml::array* a = node.as_array();
    if (!a) throw Mistake{line_of(node), key, "wants an array of numbers"};
    std::vector<std::int32_t> words;
    for (const toml::node& v : *a) words.push_back(static_cast<std::int32_t>(integer_in(v, key, int_min, int_max)));
    // Two 32-bit integers share one double, rounded up: 3 integers need (3 + 1) / 2 = 2 doubles,
    // and the unused last half stays zero.
    std::vector<double> block((words.size() + 1) / 2, 0.0);
    // Copies the bytes, not the numbers. The doubles are mere storage for pairs of integers, and
    // using them in arithmetic would give nonsense.
    std::memcpy(block.data(), words.data(), words.size() * sizeof(std::int32_t));
    return block;
}

// One float among the integers makes this false, and the caller then reads the array as doubles.
// It is true for an empty array, where both readings give an empty block.
bool holds_integers(const toml::node& node) {
    const toml::array* a = node.as_array();
    return a && std::all_of(a->begin(), a->end(), [](const toml::node& v) { return v.is_integer(); });
}

// The times, step counts and repeat of a block.
Block read_times(const toml::table& t, const std::string& prefix) {
    Block b;
    const toml::node* times = t.get("times");
    if (!times) throw Mistake{line_of(t), prefix + "times", "is missing"};
    b.times = numbers(*times, prefix + "times");
    // Two times bound one segment, the least a loading can have.
    if (b.times.size() < 2) throw Mistake{line_of(*times), prefix + "times", "wants two times or more"};
    // Written as a negated greater-than so that a NaN, which TOML allows, is refused along with
    // equal and falling times.
    for (std::size_t k = 1; k < b.times.size(); ++k)
        if (!(b.times[k] > b.times[k - 1])) throw Mistake{line_of(*times), prefix + "times", "must increase"};
    const toml::node* steps = t.get("steps");
    if (!steps) throw Mistake{line_of(t), prefix + "steps", "is missing"};
    if (steps->is_integer()) {
        // A single count applies to each segment: four times and `steps = 50` give 50, 50, 50. The
        // vector ends up one shorter than the times in both forms.
        b.steps.assign(b.times.size() - 1, static_cast<int>(integer_in(*steps, prefix + "steps", 1, max_steps)));
    } else if (const toml::array* a = steps->as_array()) {
        for (const toml::node& v : *a) {
            if (!v.is_integer()) throw Mistake{line_of(v), prefix + "steps", "wants integers"};
            b.steps.push_back(static_cast<int>(integer_in(v, prefix + "steps", 1, max_steps)));
        }
        if (b.steps.size() != b.times.size() - 1)
            throw Mistake{line_of(*steps), prefix + "steps", "wants one count per segment between the times"};
    } else {
        throw Mistake{line_of(*steps), prefix + "steps", "wants an integer or an array of integers"};
    }
    // Without the key the block runs once. count_steps relies on that: a repeat above 1 means the
    // key is in the file.
    b.repeat = integer(t, "repeat", 1, prefix, 1, max_steps);
    return b;
}

// Adds the block's steps to `total`, the steps of the loading so far: a Mistake naming the
// block's key once they pass the most a run takes.
void count_steps(const Block& b, const toml::table& table, const std::string& prefix, std::int64_t& total) {
    // A block with steps 100 and 50 and a repeat of 3 adds 450. The total is carried by the caller
    // from block to block, so the limit applies to the loading as a whole and the block that
    // crosses it is the one reported.
    std::int64_t steps = 0;
    for (int n : b.steps) steps += n;
    total += steps * b.repeat;
    if (total > max_steps) {
        // Names the key more likely to be at fault. Both exist when they are looked up: `steps` is
        // required by read_times, and a repeat above 1 can come from nowhere but its key.
        const char* key = b.repeat > 1 ? "repeat" : "steps";
        throw Mistake{line_of(*table.get(key)), prefix + key,
                      "brings the loading to " + std::to_string(total) + " steps; a run takes at most " +
                          std::to_string(max_steps)};
    }
}

// Reads one block of a law's loading: the times, then for each of the six components an optional
// history of strain or stress. A component that is not named is skipped, and its `given` flag is
// not set.
Block read_block(const toml::table& t, const std::string& prefix) {
    check_keys(t, {"times", "steps", "repeat", "xx", "yy", "zz", "xy", "yz", "zx"}, prefix);
    Block b = read_times(t, prefix);
    for (std::size_t c = 0; c < 6; ++c) {
        const toml::node* node = t.get(component_names[c]);
        if (!node) continue;
        std::string key = prefix + component_names[c];
        const toml::table* ct = node->as_table();
        if (!ct) throw Mistake{line_of(*node), key, "wants a table such as { strain = [...] } or { stress = [...] }"};
        check_keys(*ct, {"strain", "stress"}, key + ".");
        // check_keys has already limited the table to the two names, so a size of 1 leaves exactly
        // one of them, and the lookup below cannot return null.
        if (ct->size() != 1)
            throw Mistake{line_of(*node), key, "component given twice: impose its strain or its stress, not both"};
        bool stress = ct->contains("stress");
        const toml::node& values = *ct->get(stress ? "stress" : "strain");
        b.given[c] = true;
        b.history[c].control = stress ? Control::stress : Control::strain;
        b.history[c].values = numbers(values, key + (stress ? ".stress" : ".strain"));
        // Each history is paired with the times by position, so the two lengths must agree before
        // from_blocks works on them.
        if (b.history[c].values.size() != b.times.size())
            throw Mistake{line_of(values), key, "wants one value per time"};
    }
    return b;
}

// Takes one of three forms: a named path, a list of [[loading.block]] tables, or the [loading]
// table itself as a single block. `start` is handed to from_blocks and has no part in a named
// path. `description` is an output for load_test.
Loading read_loading(const toml::table& t, double start, std::string& description) {
    const std::string prefix = "loading.";
    if (t.contains("path")) {
        check_keys(t, {"path", "steps", "increment", "timestep"}, prefix);
        std::string path = get<std::string>(t, "path", "", prefix, "a string");
        // The name is tested before named_path is called, so an unknown one is reported with its
        // line and the word given.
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
    // Counts each block as soon as it is read, so an oversized loading is refused here, before
    // from_blocks is called.
    auto add = [&](const toml::table& table, const std::string& block_prefix) {
        blocks.push_back(read_block(table, block_prefix));
        count_steps(blocks.back(), table, block_prefix, total);
    };
    if (const toml::node* list = t.get("block")) {
        check_keys(t, {"block"}, prefix);
        const toml::array* a = list->as_array();
        if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*list), prefix + "block", "wants [[loading.block]] tables"};
        int k = 0;
        // The blocks are numbered from 0 in messages, as in "loading.block[0].times".
        for (const toml::node& n : *a) add(*n.as_table(), prefix + "block[" + std::to_string(k++) + "].");
    } else {
        add(t, prefix);
    }
    description = "piecewise loading";
    return from_blocks(blocks, start, description);
}

// Gives "." for a bare file name such as "a.toml", and "tests" for "tests/a.toml". Paths in a test
// file are resolved from here, so they do not depend on the directory the program is started in.
std::string dir_of(const std::string& file) {
    fs::path p = fs::path(file).parent_path();
    return p.empty() ? "." : p.string();
}

// time and the reference column from a CSV with a header line.
void read_reference(Check& c, const std::string& path, int line, const std::string& key) {
    // c.reference and c.reference_column must be set before the call; c.reference_time and
    // c.reference_value are filled in step. `line` and `key` point at the `reference` key of the
    // test file, while a bad row is named inside the message by its number in the CSV.
    std::ifstream in(path);
    const std::string& shown = c.reference;  // as the test file gives it
    if (!in) throw Mistake{line, key, "cannot read the reference " + shown};
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    std::stringstream hs(header);
    // Column names lose the blanks around them and, in a file with CRLF line ends, the '\r' that
    // would otherwise cling to the last name and keep it from being found.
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
    // Found once from the header, so the columns may stand in any order in the CSV.
    std::size_t tk = find("time"), vk = find(c.reference_column);
    std::string row;
    int number = 1;
    while (std::getline(in, row)) {
        ++number;
        if (row.empty() || row == "\r") continue;
        std::vector<double> values;
        std::stringstream rs(row);
        for (std::string v; std::getline(rs, v, ',');) {
            // stod throws on a cell without a leading number, for example an empty one. Such a
            // cell becomes NaN instead of stopping the load, so text in a column that the check
            // does not use does no harm; in the checked column it makes the rows that need it fail
            // in evaluate.
            try {
                values.push_back(std::stod(v));
            } catch (...) {
                values.push_back(std::nan(""));
            }
        }
        // Extra cells are ignored, but a short row would make the lookups below run past the end.
        // getline yields no cell after a final comma, so "1,2," counts as two values.
        if (values.size() < names.size())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": fewer values than columns"};
        // interpolate searches the times by bisection and needs them in ascending order. Equal
        // times are accepted, which lets a reference hold a jump.
        if (!c.reference_time.empty() && values[tk] < c.reference_time.back())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": time goes backwards"};
        c.reference_time.push_back(values[tk]);
        c.reference_value.push_back(values[vk]);
    }
    // A header alone would leave nothing to compare with, so it is refused at loading.
    if (c.reference_time.empty()) throw Mistake{line, key, "the reference " + shown + " has no rows"};
}

double interpolate(const std::vector<double>& t, const std::vector<double>& v, double at, bool& inside) {
    inside = !t.empty() && at >= t.front() && at <= t.back();
    if (!inside) return std::nan("");
    auto hi = std::lower_bound(t.begin(), t.end(), at);
    std::size_t k = static_cast<std::size_t>(hi - t.begin());
    // Besides giving the exact row, this return guards the code below. k can be 0 only when `at`
    // equals the first time, so past this line t[k - 1] exists and is less than t[k], and the
    // division is not by zero. At a repeated time it returns the first of the rows.
    if (t[k] == at) return v[k];
    double f = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return v[k - 1] + f * (v[k] - v[k - 1]);
}

// The routine's input lines: si = [...] or si_file.
std::string read_si(const toml::table& t, const std::string& file, const std::string& prefix, const char* whose) {
    // `si` takes precedence: if it is present, `si_file` is not looked at. `whose` merely words
    // the message for a law, a failure model or a reader.
    if (const toml::node* si = t.get("si")) {
        const toml::array* a = si->as_array();
        if (!a) throw Mistake{line_of(*si), prefix + "si", "wants an array of strings, one per SI line"};
        std::string text;
        for (const toml::node& l : *a) {
            if (!l.is_string()) throw Mistake{line_of(l), prefix + "si", "wants an array of strings, one per SI line"};
            // A newline follows each line, the last included, so the text has the shape of a file.
            text += *l.value<std::string>() + "\n";
        }
        return text;
    }
    if (const toml::node* sf = t.get("si_file")) {
        std::string path = get<std::string>(t, "si_file", "", prefix, "a string");
        // A relative path is joined to the test file's directory; an absolute one replaces it, as
        // the path operator / works.
        path = (fs::path(dir_of(file)) / path).string();
        if (!file_exists(path)) throw Mistake{line_of(*sf), prefix + "si_file", "cannot read " + path};
        return read_file_bytes(path);  // the user's file as it is, whatever its line ends
    }
    throw Mistake{line_of(t), prefix + "si", std::string("is missing: the ") + whose + " input lines (si = [...] or si_file)"};
}

// One formula, or one per layer.
std::vector<std::string> formulas(const toml::node& node, const std::string& key, int layers) {
    // Returns one formula or exactly `layers` of them, so a caller has to treat a size of 1 as
    // standing for every layer. An empty array is refused.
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
    int position = 0;
    // The order of the tests matters: stoi runs once the text is known to be one to six digits, so
    // it cannot throw, and `position` is assigned within the condition before it is compared with
    // the range.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        (position = std::stoi(text)) < 1 || position > family.routine_arguments)
        throw Mistake{line, key, std::string(family.update[0].entry) + " hands its routine arguments 1 to " +
                                     std::to_string(family.routine_arguments) + ", not " + text};
    for (const ArgumentRole& r : family.arguments)
        if (r.position == position && failure_role_filled(r.role))
            throw Mistake{line, key, "argument " + std::to_string(position) + " (" + r.name + ") is the driver's to fill"};
    // The set catches a repeat that TOML does not see: "3" and "03" are different keys but the
    // same argument.
    if (!mapped.insert(position).second) throw Mistake{line, key, "argument " + std::to_string(position) + " is mapped twice"};
    return position;
}

// The failure model of a test file: the [failure] table of a law test (coupled), or the
// file itself (kind = "failure").
void read_failure(const toml::table& t, const std::string& prefix, const std::string& file, bool coupled,
                  const std::string& family, RunSetup& run, const std::vector<std::string>& law_columns) {
    // Fills run.failure in both uses. `prefix` is "failure." for a coupled model and empty when
    // the file itself is the model. The layer count has to be read before the formulas, which are
    // checked against it.
    FailureSetup& f = run.failure;
    f.family = find_family(family, Kind::failure);
    if (!f.family) {
        const toml::node* n = t.get("family");
        throw Mistake{n ? line_of(*n) : line_of(t), coupled ? "family" : "family",
                      "wants " + family_names(Kind::failure) + (coupled ? " for a failure model" : "")};
    }
    if (!t.contains("model")) throw Mistake{line_of(t), prefix + "model", "is missing"};
    // The key was required just above, so the fallback 4 does not come into play.
    f.model = integer(t, "model", 4, prefix, int_min, int_max);
    f.si_text = read_si(t, file, prefix, "failure model's");
    const bool shell = is_shell(*f.family);
    f.layers = integer(t, "layers", 1, prefix, 1, int_max);
    // The count defaults to 1, so another value means that the key is present and can be looked up
    // for its line. A solid model may still write `layers = 1`.
    if (!shell && f.layers != 1) throw Mistake{line_of(*t.get("layers")), prefix + "layers", "a solid has no layers"};
    f.user_variables = integer(t, "user_variables", 0, prefix, 0, 129);
    // Shows as "file:line: failure" in both uses: "failure." loses its dot, and an empty prefix is
    // replaced by the word.
    f.origin = file + ":" + std::to_string(line_of(t)) + ": " + (prefix.empty() ? "failure" : prefix.substr(0, prefix.size() - 1));
    // A model run alone gets its inputs from the loading blocks, which read_input_block reads. The
    // formulas below take them from a law's columns and so exist in a coupled run alone.
    if (!coupled) return;
    // Parses each formula just to find mistakes while the line is still known. The parsed result
    // is dropped; what the setup keeps is the text.
    auto parse_all = [&](const std::vector<std::string>& texts, int line, const std::string& key) {
        for (const std::string& text : texts) {
            std::string why;
            if (!Expression::parse(text, law_columns, why)) throw Mistake{line, key, why};
        }
    };
    const toml::node* ep = t.get("plastic_strain");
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
            // Stored before it is parsed, so that parse_all can work on the stored texts. A
            // mistake throws, and load_test then reports the whole file as failed.
            f.arguments.emplace_back(position, formulas(v, key, f.layers));
            parse_all(f.arguments.back().second, line_of(v), key);
        }
    }
}

// The histories of a failure model's inputs: blocks of times, steps and per input one
// value per time (shells: one history for every layer, one per layer, or a name with
// the layer: epsp_2).
Block read_input_block(const toml::table& t, const std::string& prefix, const FailureSetup& f) {
    // Needs f.family and f.layers, so load_test calls read_failure first. The block it returns
    // holds one history per full input name; for a shell that name carries the layer, as in
    // "epsp_2".
    const bool shell = is_shell(*f.family);
    Block b = read_times(t, prefix);
    // `names` holds the full names already given, layer included, and `mapped` the arguments given
    // for all layers at once.
    std::set<std::string> names;
    std::set<int> mapped;
    for (auto&& [key, node] : t) {
        std::string name(key.str());
        if (name == "times" || name == "steps" || name == "repeat") continue;
        std::string k = prefix + name;
        int layer = 0;  // 0: every layer
        std::string base = name;
        std::size_t underscore = name.rfind('_');
        // Splits a layer off a shell's key at the last underscore when digits follow it.
        // "sig_xx_3" becomes base "sig_xx" and layer 3, while "sig_xx" stays whole since "xx" is
        // no number. For a solid nothing is split, so "epsp_2" ends as an unknown key.
        if (shell && underscore != std::string::npos && name.find_first_not_of("0123456789", underscore + 1) == std::string::npos &&
            underscore + 1 < name.size()) {
            // More digits than a layer count holds name no layer either.
            layer = name.size() - underscore - 1 > 9 ? -1 : std::stoi(name.substr(underscore + 1));
            base = name.substr(0, underscore);
            if (layer < 1 || layer > f.layers)
                throw Mistake{line_of(node), k, "layer " + name.substr(underscore + 1) + " of " + std::to_string(f.layers)};
        }
        std::string input;
        if (base == "epsp") {
            input = "epsp";
        } else if (base.rfind("sig_", 0) == 0 && component_index(base.substr(4)) >= 0) {
            int c = component_index(base.substr(4));
            // Not every family has all six stress components; a history for one the routine does
            // not take is refused here.
            if (std::find(f.family->components.begin(), f.family->components.end(), c) == f.family->components.end())
                throw Mistake{line_of(node), k, std::string("the ") + f.family->name + " failure routine has no " +
                                                    component_names[c] + " stress"};
            input = base;
        } else if (base.rfind("arg", 0) == 0) {
            // A set used for this key alone, so mapped_argument's own test for repeats has nothing
            // to find. "arg5_1" and "arg5_2" name the same argument legitimately, and the repeats
            // that matter are caught by `mapped` here and by `names` below.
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
        // An array of arrays gives each layer its own history. It is recognised by its first
        // element, and for a shell key without a layer suffix; in other cases the array is read as
        // one flat history, and a nested one is refused by numbers().
        if (shell && layer == 0 && a && !a->empty() && a->get(0)->is_array()) {
            for (const toml::node& v : *a) per_layer.push_back(numbers(v, k));
            if (static_cast<int>(per_layer.size()) != f.layers)
                throw Mistake{line_of(node), k, "wants one history, or one per layer (" + std::to_string(f.layers) + ")"};
        } else {
            per_layer.push_back(numbers(node, k));
        }
        for (const std::vector<double>& h : per_layer)
            if (h.size() != b.times.size()) throw Mistake{line_of(node), k, "wants one value per time"};
        // Spreads the key over the layers. With 3 layers, "epsp" yields epsp_1, epsp_2 and epsp_3,
        // and "epsp_2" yields that one alone. A solid goes round once and keeps the plain name.
        for (int l = 1; l <= (shell ? f.layers : 1); ++l) {
            if (layer != 0 && l != layer) continue;
            std::string full = shell ? input + "_" + std::to_string(l) : input;
            // Catches a general key next to a particular one: "epsp" has already given epsp_2 when
            // "epsp_2" comes.
            if (!names.insert(full).second) throw Mistake{line_of(node), k, full + " is given twice"};
            // A single history serves each layer it is spread to; otherwise layer l takes entry l
            // - 1.
            b.inputs.emplace_back(full, per_layer.size() == 1 ? per_layer[0] : per_layer[static_cast<std::size_t>(l - 1)]);
        }
    }
    return b;
}

// A block of a spring's loading: times, steps, the histories of the relative motion.
Block read_spring_block(const toml::table& t, const std::string& prefix) {
    Block b = read_times(t, prefix);
    for (auto&& [key, node] : t) {
        std::string name(key.str());
        if (name == "times" || name == "steps" || name == "repeat") continue;
        const std::string k = prefix + name;
        // spring_motion_names holds C strings, so the comparison goes through std::string to
        // compare the characters and not the pointers.
        if (std::find_if(std::begin(spring_motion_names), std::end(spring_motion_names),
                         [&](const char* n) { return name == n; }) == std::end(spring_motion_names))
            throw Mistake{line_of(node), k, "unknown key; a spring's motion is u_x, u_y, u_z, r_x, r_y or r_z"};
        std::vector<double> h = numbers(node, k);
        if (h.size() != b.times.size()) throw Mistake{line_of(node), k, "wants one value per time"};
        b.inputs.emplace_back(name, h);
    }
    // A block with times and steps but no motion is refused. The prefix loses its final dot, so
    // the message names "loading.block[0]" or "loading".
    if (b.inputs.empty())
        throw Mistake{line_of(t), prefix.substr(0, prefix.size() - 1),
                      "moves the spring by none of u_x, u_y, u_z, r_x, r_y or r_z"};
    return b;
}

// kind = "element": the type, the density, the node positions, the motion.
void read_element(const toml::table& root, RunSetup& run) {
    // An element test has no `family` key; the family is fixed here, and the type selects the
    // routine.
    ElementSetup& e = run.element;
    run.family = find_family("solid", Kind::element);
    if (!root.contains("type")) throw Mistake{1, "type", "is missing"};
    e.type = integer(root, "type", 29, "", int_min, int_max);
    if (e.type < 29 || e.type > 31)
        throw Mistake{line_of(*root.get("type")), "type",
                      "user solid type " + std::to_string(e.type) + " reaches no routine; ENG_SUSER runs 29, 30 and 31"};
    e.density = get<double>(root, "density", e.density, "", "a number");
    // The default element is a unit cube. Its nodes run round the face z = 0 and then round z = 1:
    // node 0 is (0, 0, 0), node 2 is (1, 1, 0) and node 6 is (1, 1, 1). A `nodes` key replaces all
    // eight.
    for (int k = 0; k < 8; ++k)
        e.nodes[static_cast<std::size_t>(k)] = {double(k == 1 || k == 2 || k == 5 || k == 6),
                                                double(k == 2 || k == 3 || k == 6 || k == 7), double(k >= 4)};
    if (const toml::node* n = root.get("nodes")) {
        const toml::array* a = n->as_array();
        if (!a || a->size() != 8) throw Mistake{line_of(*n), "nodes", "wants 8 nodes, each [x, y, z]"};
        for (std::size_t k = 0; k < 8; ++k) {
            std::vector<double> p = numbers(*a->get(k), "nodes");
            if (p.size() != 3) throw Mistake{line_of(*a->get(k)), "nodes", "wants 8 nodes, each [x, y, z]"};
            std::copy(p.begin(), p.end(), e.nodes[k].begin());
        }
        int node = 0;
        const double j = smallest_corner_jacobian(e.nodes, node);
        // The negated test refuses a NaN as well as zero and negative values.
        // smallest_corner_jacobian reports its node through the reference, counted from 0, hence
        // the + 1 in the message.
        if (!(j > 0))
            throw Mistake{line_of(*n), "nodes",
                          "the element is inverted or flat: the Jacobian at node " + std::to_string(node + 1) + " is " +
                              number_text(j) + ", volume " + number_text(element_volume(e.nodes))};
    }
    // The motion may combine node velocities, a translation and a gradient. Each goes to its own
    // field, nothing is summed here, and a part that is left out keeps the default of
    // ElementSetup.
    if (const toml::node* m = root.get("motion")) {
        const toml::table* t = m->as_table();
        if (!t) throw Mistake{line_of(*m), "motion", "wants a table"};
        check_keys(*t, {"translation", "gradient", "nodes"}, "motion.");
        if (const toml::node* nv = t->get("nodes")) {
            const toml::array* a = nv->as_array();
            if (!a || a->size() != 8) throw Mistake{line_of(*nv), "motion.nodes", "wants 8 velocities, each [vx, vy, vz]"};
            for (std::size_t k = 0; k < 8; ++k) {
                std::vector<double> v = numbers(*a->get(k), "motion.nodes");
                if (v.size() != 3) throw Mistake{line_of(*a->get(k)), "motion.nodes", "wants 8 velocities, each [vx, vy, vz]"};
                std::copy(v.begin(), v.end(), e.node_velocities[k].begin());
            }
        }
        if (const toml::node* tr = t->get("translation")) {
            std::vector<double> v = numbers(*tr, "motion.translation");
            if (v.size() != 3) throw Mistake{line_of(*tr), "motion.translation", "wants [vx, vy, vz]"};
            std::copy(v.begin(), v.end(), e.translation.begin());
        }
        if (const toml::node* gn = t->get("gradient")) {
            const toml::array* a = gn->as_array();
            if (!a || a->size() != 3) throw Mistake{line_of(*gn), "motion.gradient", "wants three rows of three numbers"};
            for (std::size_t r = 0; r < 3; ++r) {
                std::vector<double> v = numbers(*a->get(r), "motion.gradient");
                if (v.size() != 3) throw Mistake{line_of(*a->get(r)), "motion.gradient", "wants three rows of three numbers"};
                std::copy(v.begin(), v.end(), e.gradient[r].begin());
            }
        }
    }
}

std::vector<std::string> strings(const toml::node& node, const std::string& key) {
    const toml::array* a = node.as_array();
    if (!a) throw Mistake{line_of(node), key, "wants an array of strings, one per line"};
    std::vector<std::string> out;
    for (const toml::node& v : *a) {
        if (!v.is_string()) throw Mistake{line_of(v), key, "wants an array of strings, one per line"};
        out.push_back(*v.value<std::string>());
    }
    return out;
}

// A test of one starter reader: the entry point, its number, SI lines, what to expect.
void read_reader_test(const toml::table& root, const std::string& file, TestFile& test) {
    // Fills test.reader, with the title in test.run. The reader is looked up first, since its
    // properties decide whether a number and SI lines are required or refused.
    ReaderTest& r = test.reader;
    test.run.title = get<std::string>(root, "title", test.name, "", "a string");
    const toml::node* en = root.get("entry");
    if (!en) throw Mistake{1, "entry", "is missing: the starter entry point, such as ST_LECM"};
    std::string entry = get<std::string>(root, "entry", "", "", "a string");
    r.reader = find_reader(entry);
    std::string known;
    // Lists the accepted entry points for the message. ST_SINIUSR is left out of the list and
    // refused below, although find_reader may know it.
    for (const Reader& k : readers())
        if (std::string(k.entry) != "ST_SINIUSR") known += (known.empty() ? "" : ", ") + std::string(k.entry);
    if (!r.reader || entry == "ST_SINIUSR") throw Mistake{line_of(*en), "entry", "wants one of " + known};
    // An entry point without file_number needs the `number` key; one with it must not be given the
    // key, and the else branch refuses it.
    if (!r.reader->file_number) {
        if (!root.contains("number")) throw Mistake{line_of(*en), "number", "is missing: the " + std::string(r.reader->what) + " number"};
        r.number = integer(root, "number", 0, "", int_min, int_max);
        // Where the reader has a slot function, number_refusal gives the reason a number cannot be
        // used, or an empty string when it can.
        if (r.reader->slot)
            if (std::string refused = number_refusal(r.reader->slot, r.number, r.reader->what); !refused.empty())
                throw Mistake{line_of(*root.get("number")), "number", refused};
    } else if (const toml::node* n = root.get("number")) {
        throw Mistake{line_of(*n), "number", std::string(r.reader->entry) + " takes no number"};
    }
    if (r.reader->si)
        r.si_text = read_si(root, file, "", "reader's");
    else if (const toml::node* n = root.get("si"))
        throw Mistake{line_of(*n), "si", std::string(r.reader->entry) + " reads no SI file"};
    r.maxuparam = integer(root, "maxuparam", 512, "", 1, 100000);
    if (const toml::node* n = root.get("listing")) {
        // The flag is kept apart from the lines, so that `listing = []`, a listing expected to be
        // empty, differs from no `listing` key at all. The same goes for has_trace and
        // has_services.
        r.has_listing = true;
        r.listing = strings(*n, "listing");
    } else if (const toml::node* f = root.get("listing_file")) {
        std::string path = (fs::path(dir_of(file)) / get<std::string>(root, "listing_file", "", "", "a string")).string();
        if (!file_exists(path)) throw Mistake{line_of(*f), "listing_file", "cannot read " + path};
        r.has_listing = true;
        // The user's file, with whatever line ends it has.
        r.listing = split_lines(read_file_bytes(path));
        // Drops the '\r' of CRLF line ends, so a listing saved that way has the same lines as one
        // with plain newlines.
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
            // A missing `argument` reads as "" and fails here too, so the user sees the list of
            // valid names in either case. The line is then that of the table, as there is no key
            // to point at.
            if (std::find(names.begin(), names.end(), v.argument) == names.end()) {
                std::string list;
                for (const std::string& k : names) list += (list.empty() ? "" : ", ") + k;
                throw Mistake{t.get("argument") ? line_of(*t.get("argument")) : line_of(t), prefix + "argument",
                              std::string(r.reader->entry) + " hands its reader " + list};
            }
            const toml::node* eq = t.get("equals");
            if (!eq) throw Mistake{line_of(t), prefix + "equals", "is missing"};
            // `equals = 3` is taken as a list of one, so what follows handles a scalar and an
            // array alike.
            if (eq->is_number())
                v.equals.push_back(*eq->value<double>());
            else
                v.equals = numbers(*eq, prefix + "equals");
            // Both tolerances default to 0, unlike those of a [[check]], whose `rel` defaults to
            // 1e-12.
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
            c.slot = integer(*t, "slot", 0, prefix, int_min, int_max);
            // An absent slot defaults to 0 and is refused by this test, so it needs no message of
            // its own.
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

// Relies on run.family and, for [replay.failure], on run.failure, both of which load_test has
// filled by then. The time read here later becomes the start of the loading, so it must also run
// before the loading is read.
void read_replay(const toml::table& t, RunSetup& run) {
    check_keys(t, {"step", "time", "strain", "stress", "uparam", "arguments", "fields", "header", "failure", "layer2",
                   "layer3", "layer4", "layer5", "layer6", "layer7", "layer8", "layer9"},
               "replay.");
    run.has_start = true;
    ReplayStart& s = run.start;
    s.step = integer(t, "step", 1, "replay.", 1, int_max);
    s.time = get<double>(t, "time", 0, "replay.", "a number");
    // Copies six components into `out`, and leaves `out` as it was when the key is absent.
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
        return integer_argument(family, number) && holds_integers(v) ? integer_block(v, key) : numbers(v, key);
    };
    const Family& family = *run.family;
    const std::string arguments_range = std::string("the ") + family.name +
                                        (family.kind == Kind::failure ? " failure" : " law") +
                                        " routine has arguments 1 to " + std::to_string(family.routine_arguments);
    // Reads the state of one integration point. It serves the [replay] table itself, which is the
    // first layer, and the tables layer2 to layer9, so both accept the same keys.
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
            // With no record the count passed to key_number is 0, so any key is out of range and
            // this text becomes the message.
            const std::string range = family.record_fields == 0
                                          ? std::string("the ") + family.name + " family has no record"
                                          : "the record has fields V1 to V" + std::to_string(family.record_fields);
            for (auto&& [k, v] : *n->as_table()) {
                const std::string key = prefix + "fields." + std::string(k.str());
                const auto index =
                    static_cast<std::size_t>(key_number(std::string(k.str()), v, key, family.record_fields, range));
                // Field V5 sits at index 4, so the vector grows to at least 5 and skipped fields
                // stay empty. It must not shrink: toml++ walks the keys as text, so "10" comes
                // before "2".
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
            // Layer l is held at index l - 2, since the first layer is s.point. A file with layer4
            // alone gets a vector of 3, the entries of layers 2 and 3 at their defaults; as l
            // rises, back() is the layer being read.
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
            // Without a colon `find` gives npos, and substr(0, npos) is then the whole name.
            const std::size_t colon = name.find(':');
            const int number = key_number(name.substr(0, colon), v, key, f.family->routine_arguments, range);
            // Called for its range test; the number is not needed, because the block is stored
            // under the name as written, "N:L" included.
            if (colon != std::string::npos) key_number(name.substr(colon + 1), v, key, f.layers, range);
            s.failure[name] = block(*f.family, number, v, key);
        }
    }
}

}  // namespace

// Loads a test file into `test`, which is reset first. On a mistake it returns false with `error`
// set to one line that begins with file and line; `test` is then partly filled and not fit to run.
bool load_test(const std::string& file, TestFile& test, std::string& error) {
    test = TestFile{};
    test.file = file;
    // The file name without directory and extension; it also serves as the title when the file
    // gives none.
    test.name = fs::path(file).stem().string();
    toml::table root;
    try {
        root = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        std::string what(e.description());
        // TOML itself refuses a key given twice; say it in the test file's terms.
        std::size_t quote = what.find('\'');
        // Takes the name between the first pair of quotes: a message that speaks of redefining
        // 'law' becomes "law: given twice".
        if (what.find("redefine") != std::string::npos && quote != std::string::npos)
            what = what.substr(quote + 1, what.find('\'', quote + 1) - quote - 1) + ": given twice";
        error = file + ":" + std::to_string(e.source().begin.line) + ": " + what;
        return false;
    }
    try {
        RunSetup& run = test.run;
        // The kind decides which keys the root may have, so a key of another kind, such as `nodes`
        // in a law test, is reported as unknown. The final else can look up `kind` for its line
        // because the default, law, has been handled.
        std::string kind = get<std::string>(root, "kind", "law", "", "a string");
        if (kind == "law") {
            run.kind = Kind::law;
            check_keys(root, {"title", "kind", "family", "law", "si", "si_file", "density", "state", "loading", "newton",
                              "check", "plot", "replay", "failure", "mat_check"}, "");
        } else if (kind == "failure") {
            run.kind = Kind::failure;
            check_keys(root, {"title", "kind", "family", "model", "si", "si_file", "layers", "user_variables", "loading",
                              "check", "plot", "replay"}, "");
        } else if (kind == "element") {
            run.kind = Kind::element;
            check_keys(root, {"title", "kind", "type", "density", "nodes", "motion", "loading", "check", "plot"}, "");
        } else if (kind == "spring") {
            run.kind = Kind::spring;
            check_keys(root, {"title", "kind", "type", "loading", "check", "plot"}, "");
        } else if (kind == "reader") {
            run.kind = Kind::reader;
            check_keys(root, {"title", "kind", "entry", "number", "si", "si_file", "maxuparam", "listing",
                              "listing_file", "trace", "value", "services"}, "");
        } else {
            throw Mistake{line_of(*root.get("kind")), "kind", "wants law, failure, element, spring or reader, not " + kind};
        }
        // A reader test has no loading, plot or column checks, so it ends here; what it expects is
        // held in test.reader.
        if (run.kind == Kind::reader) {
            read_reader_test(root, file, test);
            return true;
        }
        run.title = get<std::string>(root, "title", test.name, "", "a string");
        std::string family = get<std::string>(root, "family", "solid", "", "a string");
        if (run.kind == Kind::element) {
            read_element(root, run);
        } else if (run.kind == Kind::spring) {
            run.family = find_family("spring", Kind::spring);
            if (!root.contains("type")) throw Mistake{1, "type", "is missing"};
            run.spring_type = integer(root, "type", 29, "", int_min, int_max);
            const int t = run.spring_type;
            // These types would also fail the range test below. They are caught first to say that
            // the starter knows them though the engine runs nothing for them.
            if (spring_without_engine_routine(t))
                throw Mistake{line_of(*root.get("type")), "type",
                              "spring type " + std::to_string(t) + " has a starter initialisation (" +
                                  find_reader("ST_RINIUSER")->slot(t) +
                                  "), yet ENG_RUSER calls no routine for it: the engine runs types 29, 30 and 31 "
                                  "only, and the spring would have no force"};
            if (t < 29 || t > 31)
                throw Mistake{line_of(*root.get("type")), "type",
                              "spring type " + std::to_string(t) + " reaches no routine; ENG_RUSER runs 29, 30 and 31"};
        } else if (run.kind == Kind::law) {
            run.family = find_family(family, Kind::law);
            if (!run.family)
                throw Mistake{line_of(*root.get("family")), "family", "wants " + family_names(Kind::law)};
            if (!root.contains("law")) {
                // A [failure] table without `law` gets a message of its own, since the likely wish
                // is to run the model alone, which is another kind.
                if (const toml::node* fn = root.get("failure"))
                    throw Mistake{line_of(*fn), "failure",
                                  "a failure model is coupled to a law, and the file names none (law = N); "
                                  "kind = \"failure\" runs a model alone"};
                throw Mistake{1, "law", "is missing"};
            }
            run.law = integer(root, "law", 29, "", int_min, int_max);
            run.density = get<double>(root, "density", 7.8e-9, "", "a number");
            run.si_text = read_si(root, file, "", "law's");
            if (const toml::node* st = root.get("state")) {
                const toml::array* a = st->as_array();
                if (!a) throw Mistake{line_of(*st), "state", "wants an array of strings such as \"53:2\""};
                for (const toml::node& s : *a) {
                    StateColumn c;
                    if (!s.is_string() || !parse_state(*s.value<std::string>(), c))
                        throw Mistake{line_of(s), "state", "wants strings N, N:K, VN or VN:K"};
                    // state_error returns an empty string for a column the family has. Otherwise
                    // the first word of its text is cut off, as the line and key already lead the
                    // message; in a text without a blank npos + 1 is 0, and the whole text stays.
                    std::string why = state_error(*run.family, c);
                    if (!why.empty()) throw Mistake{line_of(s), "state", why.substr(why.find(' ') + 1)};
                    run.state.push_back(c);
                }
            }
            if (const toml::node* nt = root.get("newton")) {
                const toml::table* t = nt->as_table();
                if (!t) throw Mistake{line_of(*nt), "newton", "wants a table"};
                check_keys(*t, {"tolerance", "iterations", "min_substep"}, "newton.");
                // The values already in run.newton serve as fallbacks, so a partial [newton] table
                // changes just the keys it names.
                run.newton.tolerance = get<double>(*t, "tolerance", run.newton.tolerance, "newton.", "a number");
                run.newton.iterations = integer(*t, "iterations", run.newton.iterations, "newton.", 1, int_max);
                run.newton.min_substep = get<double>(*t, "min_substep", run.newton.min_substep, "newton.", "a number");
            }
            if (const toml::node* mn = root.get("mat_check")) read_checks_off(*mn, test.checks_off);
            // Comes after law, SI lines and state, because run_columns(run) supplies the names
            // that the plastic strain and argument formulas may use. run.coupled is set
            // afterwards, so that list is taken while the run is still a law alone.
            if (const toml::node* fn = root.get("failure")) {
                const toml::table* t = fn->as_table();
                if (!t) throw Mistake{line_of(*fn), "failure", "wants a table"};
                check_keys(*t, {"model", "si", "si_file", "layers", "user_variables", "plastic_strain", "arguments"},
                           "failure.");
                // A shell law takes the shell failure routine, a solid law the solid one.
                read_failure(*t, "failure.", file, true, run.family->solid_twin ? "shell" : "solid", run,
                             run_columns(run));
                run.coupled = true;
            }
        } else {
            // The root table is itself the failure model. The empty column list is not used, as
            // read_failure returns before its formulas when the model is not coupled. run.family
            // is then set to the same family, which read_replay needs.
            read_failure(root, "", file, false, family, run, {});
            run.family = run.failure.family;
        }
        // Must precede the loading, which starts at run.start.time if the test continues from a
        // given state and at 0 if not.
        if (const toml::node* r = root.get("replay")) {
            const toml::table* t = r->as_table();
            if (!t) throw Mistake{line_of(*r), "replay", "wants a table"};
            read_replay(*t, run);
        }
        const toml::node* ln = root.get("loading");
        if (!ln || !ln->is_table()) throw Mistake{ln ? line_of(*ln) : 1, "loading", ln ? "wants a table" : "is missing"};
        std::string description;
        if (run.kind == Kind::law) {
            run.loading = read_loading(*ln->as_table(), run.has_start ? run.start.time : 0, description);
        } else if (run.kind == Kind::element) {
            const toml::table& lt = *ln->as_table();
            check_keys(lt, {"times", "steps", "repeat"}, "loading.");
            // An element's loading is times, step counts and a repeat; what moves the nodes is the
            // [motion] table. It is one block and starts at time 0.
            std::vector<Block> blocks = {read_times(lt, "loading.")};
            std::int64_t total = 0;
            count_steps(blocks[0], lt, "loading.", total);
            description = "imposed nodal motion";
            run.loading = from_blocks(blocks, 0, description);
        } else {
            const toml::table& lt = *ln->as_table();
            std::vector<Block> blocks;
            std::int64_t total = 0;
            // Springs and failure models share this path; they differ in which histories a block
            // may hold. As in read_loading, each block is counted right after it is read.
            auto add = [&](const toml::table& table, const std::string& prefix) {
                blocks.push_back(run.kind == Kind::spring ? read_spring_block(table, prefix)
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
            description = run.kind == Kind::spring ? "imposed relative motion" : "piecewise inputs";
            run.loading = from_blocks(blocks, run.has_start ? run.start.time : 0, description);
        }
        run.loading_origin = file + ":" + std::to_string(line_of(*ln)) + ": loading";
        run.loading.description = description;
        if (run.loading.steps.empty()) throw Mistake{line_of(*ln), "loading", "holds no step"};

        // Taken when state, failure model and loading are all in place. The plot and the checks
        // below are held against this list.
        std::vector<std::string> columns = run_columns(run);
        std::string plot = get<std::string>(root, "plot", run.kind == Kind::law ? "xx:xx" : default_plot(run), "", "a string");
        if (!parse_plot(plot, test.plot, columns))
            throw Mistake{line_of(*root.get("plot")), "plot",
                          run.kind == Kind::law ? "wants stress:strain pairs such as xx:xx,yy:xx"
                                                : "wants pairs of columns such as activity:epsp"};

        if (const toml::node* cn = root.get("check")) {
            const toml::array* a = cn->as_array();
            if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*cn), "check", "wants [[check]] tables"};
            int index = 0;
            for (const toml::node& n : *a) {
                const toml::table& t = *n.as_table();
                std::string prefix = "check[" + std::to_string(index++) + "].";
                check_keys(t, {"name", "column", "reference", "reference_column", "expression", "abs", "rel", "expected_failure"},
                           prefix);
                Check c;
                c.column = get<std::string>(t, "column", "", prefix, "a string");
                if (c.column.empty()) throw Mistake{line_of(t), prefix + "column", "is missing"};
                // Checked here so that evaluate can look the column up without meeting an unknown
                // name.
                if (std::find(columns.begin(), columns.end(), c.column) == columns.end())
                    throw Mistake{line_of(*t.get("column")), prefix + "column", "no CSV column is named " + c.column};
                c.abs = get<double>(t, "abs", 0, prefix, "a number");
                // With `abs` 0 and `rel` 1e-12 a check that names no tolerance asks for agreement
                // to about twelve digits. Where the expected value is 0 the relative part
                // vanishes, so such a check needs an `abs`.
                c.rel = get<double>(t, "rel", 1e-12, prefix, "a number");
                c.expected_failure = get<std::string>(t, "expected_failure", "", prefix, "a string");
                c.reference = get<std::string>(t, "reference", "", prefix, "a string");
                c.expression_text = get<std::string>(t, "expression", "", prefix, "a string");
                // The two being equally empty means that neither or both were given, and both
                // cases are refused.
                if (c.reference.empty() == c.expression_text.empty())
                    throw Mistake{line_of(t), prefix + "reference", "a check wants a reference CSV or an expression, one of them"};
                if (!c.reference.empty()) {
                    // The reference column takes the checked column's name unless the file says
                    // otherwise, so a CSV with the same headers needs no extra key.
                    c.reference_column = get<std::string>(t, "reference_column", c.column, prefix, "a string");
                    read_reference(c, (fs::path(dir_of(file)) / c.reference).string(), line_of(*t.get("reference")),
                                   prefix + "reference");
                } else {
                    std::string why;
                    // Parsed once against this column list and later evaluated on bare rows of
                    // numbers, so evaluate must fill its rows in the same column order.
                    c.expression = Expression::parse(c.expression_text, columns, why);
                    if (!c.expression) throw Mistake{line_of(*t.get("expression")), prefix + "expression", why};
                }
                c.name = get<std::string>(t, "name", c.column + " against " + (c.reference.empty() ? c.expression_text : c.reference), prefix, "a string");
                test.checks.push_back(std::move(c));
            }
        }
    } catch (const Mistake& m) {
        // The one place where a Mistake becomes text; the functions above just throw.
        error = file + ":" + std::to_string(m.line) + ": " + m.key + ": " + m.what;
        return false;
    }
    return true;
}

// Judges each check against the finished run and returns one outcome per check, in the order of
// test.checks. The run is first laid out as one vector per column, so that table[j][k] is column j
// at row k.
std::vector<CheckOutcome> evaluate(const TestFile& test, const RunResult& result) {
    std::vector<CheckOutcome> out;
    const std::vector<std::string>& columns = result.columns;
    std::vector<std::vector<double>> table;
    for (const std::string& name : columns) table.push_back(column(result, name));
    // An unknown name would give columns.size(), one past the table. load_test has matched the
    // checked columns with run_columns, and the run must also have a "time" column.
    auto index = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    for (const Check& c : test.checks) {
        const std::vector<double>& got = table[index(c.column)];
        const std::vector<double>& time = table[index("time")];
        double worst = -1, worst_time = 0, worst_got = 0, worst_want = 0;
        bool passed = true;
        int compared = 0;
        std::vector<double> row(columns.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            double want;
            if (c.expression) {
                // Gathers row k across the columns, since an expression may refer to several of
                // them.
                for (std::size_t j = 0; j < columns.size(); ++j) row[j] = table[j][k];
                want = c.expression->value(row);
            } else {
                bool inside;
                want = interpolate(c.reference_time, c.reference_value, time[k], inside);
                // Rows outside the reference's times are left out and not counted, so a reference
                // may cover part of the run. An expression has no such limits and is compared at
                // each row.
                if (!inside) continue;
            }
            ++compared;
            double error = std::fabs(got[k] - want);
            // The two tolerances add up: with abs 0.1, rel 0.01 and an expected 50 the limit is
            // 0.6, so 50.5 passes and 50.7 fails.
            bool ok = error <= c.abs + c.rel * std::fabs(want);
            // A NaN fails the comparison above by itself, but with an infinite expected value both
            // error and limit can be infinite and the comparison would hold; this line makes such
            // a row fail.
            if (!std::isfinite(error)) ok = false;
            // A row with a NaN or infinite error counts as exceeding by infinity, so no NaN enters
            // the comparison for the worst row.
            double excess = std::isfinite(error) ? error - (c.abs + c.rel * std::fabs(want)) : INFINITY;
            if (!ok) passed = false;
            if (excess > worst || worst < 0) worst = excess, worst_time = time[k], worst_got = got[k], worst_want = want;
        }
        char detail[256];
        // Without this a check whose reference misses the run's times altogether would pass,
        // having compared nothing.
        if (compared == 0) {
            passed = false;
            std::snprintf(detail, sizeof detail, "no row of the run lies within the reference's times");
        } else {
            std::snprintf(detail, sizeof detail, "%d rows; %s at time %.9g: %.12g, expected %.12g, error %.3g (abs %g, rel %g)",
                          compared, passed ? "nearest the tolerance" : "worst", worst_time, worst_got, worst_want,
                          std::fabs(worst_got - worst_want), c.abs, c.rel);
        }
        // An expected failure turns the result round: a check that fails is reported as passed,
        // and one that passes as failed, so a defect that has gone away does not stay unnoticed.
        if (!c.expected_failure.empty())
            out.push_back({c.name, !passed,
                           std::string(passed ? "passed, yet it is expected to fail (" : "fails as expected (") +
                               c.expected_failure + "): " + detail});
        else
            out.push_back({c.name, passed, detail});
    }
    return out;
}

// Gives one curve for each pair of a check and a plotted pair whose y column is the checked one; a
// check on a column that is not plotted adds none. The x values come from the run, so the expected
// curve lies over the computed one even when x is not the time.
std::vector<Curve> reference_curves(const TestFile& test, const RunResult& result) {
    std::vector<Curve> curves;
    std::vector<double> time = column(result, "time");
    for (const Check& c : test.checks) {
        for (const auto& [y, xname] : test.plot) {
            if (y != c.column) continue;
            Curve curve;
            curve.reference = true;
            curve.label = c.reference.empty() ? "expected " + c.column : c.reference;
            std::vector<double> x = column(result, xname);
            const std::vector<std::string>& columns = result.columns;
            std::vector<std::vector<double>> table;
            for (const std::string& name : columns) table.push_back(column(result, name));
            std::vector<double> row(columns.size());
            for (std::size_t k = 0; k < time.size() && k < x.size(); ++k) {
                double want;
                if (c.expression) {
                    for (std::size_t j = 0; j < columns.size(); ++j) row[j] = table[j][k];
                    want = c.expression->value(row);
                } else {
                    bool inside;
                    // `inside` is not needed: outside the reference's times the NaN goes into the
                    // curve, which keeps x and y the same length.
                    want = interpolate(c.reference_time, c.reference_value, time[k], inside);
                }
                curve.x.push_back(x[k]);
                curve.y.push_back(want);
            }
            curves.push_back(curve);
        }
    }
    return curves;
}

// Writes one testsuite per file. The totals stand in the opening tag, so they are added up in a
// loop of their own before any output.
std::string junit_xml(const std::vector<FileOutcome>& files, const std::string& suite) {
    int tests = 0, failures = 0;
    for (const FileOutcome& f : files) {
        // The run itself counts as a test beside the checks. A file with 2 checks of which one
        // fails, and exit code 3, adds 3 tests and 1 failure.
        tests += static_cast<int>(f.checks.size()) + 1;
        // Exit code 3 does not count as a failed run, here or in the "run" testcase below; what
        // went wrong is then left to the checks to show. Other codes except 0 add a failure.
        failures += f.exit_code != 0 && f.exit_code != 3 ? 1 : 0;
        for (const CheckOutcome& c : f.checks) failures += c.passed || c.skipped ? 0 : 1;
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" << xml_escaped(suite) << "\" tests=\"" << tests
        << "\" failures=\"" << failures << "\">\n";
    for (const FileOutcome& f : files) {
        // The same rules as in the totals above. The two must be changed together, or the suites
        // would no longer add up to the head of the report.
        int n = static_cast<int>(f.checks.size()) + 1, failed = f.exit_code != 0 && f.exit_code != 3 ? 1 : 0, skipped = 0;
        for (const CheckOutcome& c : f.checks) failed += c.passed || c.skipped ? 0 : 1, skipped += c.skipped ? 1 : 0;
        out << "  <testsuite name=\"" << xml_escaped(f.name) << "\" file=\"" << xml_escaped(f.file) << "\" tests=\"" << n
            << "\" failures=\"" << failed << "\"";
        if (skipped) out << " skipped=\"" << skipped << "\"";
        out << ">\n";
        // The first testcase stands for the run, so a file whose run broke down before any check
        // still shows a failure, with the message and exit code.
        out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"run\"";
        if (f.exit_code == 0 || f.exit_code == 3)
            out << "/>\n";
        else
            out << ">\n      <failure message=\"" << xml_escaped(f.message) << "\" type=\"exit " << f.exit_code
                << "\"/>\n    </testcase>\n";
        for (const CheckOutcome& c : f.checks) {
            out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"" << xml_escaped(c.name) << "\"";
            // Asked before `passed`, so a skipped check is written as skipped whatever its other
            // flag says, in line with the counts, where it is no failure.
            if (c.skipped)
                out << ">\n      <skipped message=\"" << xml_escaped(c.detail) << "\"/>\n    </testcase>\n";
            else if (c.passed)
                out << "/>\n";
            else
                out << ">\n      <failure message=\"" << xml_escaped(c.detail) << "\"/>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

}  // namespace zelhost::mat
