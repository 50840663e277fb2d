// Reading an argument map from a test file (argument_map_read.hpp).
#include "mat/argument_map_read.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "mat/families.hpp"
#include "zeluser/services.hpp"

namespace zelhost::mat {

namespace {

// toml++ counts source lines from 1 in an unsigned type; the cast gives the int that MapMistake
// carries to the message.
int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Throws on the first key outside `allowed`. toml++ walks a table in key order, so with two
// unknown keys the alphabetically earlier one is reported, whatever their order in the file. The
// prefix turns a bare key into its full path, such as "buffer." and "size" into "buffer.size".
void check_keys(const toml::table& table, std::initializer_list<const char*> allowed, const std::string& prefix) {
    for (auto&& [key, node] : table) {
        bool known = false;
        for (const char* a : allowed) known = known || key.str() == a;
        if (!known) throw MapMistake{line_of(node), prefix + std::string(key.str()), "unknown key"};
    }
}

// The range is tested on the 64-bit value before the cast, so `low` and `high` must themselves fit
// an int, as the bounds passed in this file do. A float such as 3.0 is refused too, since its TOML
// type is not integer.
int integer_of(const toml::node& node, const std::string& key, std::int64_t low, std::int64_t high) {
    if (!node.is_integer()) throw MapMistake{line_of(node), key, "wants an integer"};
    // The dereference relies on the is_integer test above; without it the optional could be empty.
    const std::int64_t v = *node.value<std::int64_t>();
    if (v < low || v > high)
        throw MapMistake{line_of(node), key,
                         "must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + std::to_string(v)};
    return static_cast<int>(v);
}

std::string string_of(const toml::node& node, const std::string& key) {
    if (!node.is_string()) throw MapMistake{line_of(node), key, "wants a string"};
    return *node.value<std::string>();
}

// A number, or an array of them; integers must be integers a 32-bit integer holds.
std::vector<double> values_of(const toml::node& node, const std::string& key, bool integer) {
    // A scalar gives a vector of one and an empty array a vector of none, which `sized` in
    // read_value then refuses because its size is not the count.
    std::vector<double> out;
    auto one = [&](const toml::node& v) {
        if (integer) {
            // Integers share the vector of doubles with the real values: a double holds every
            // 32-bit integer exactly, so nothing is lost on the way.
            out.push_back(integer_of(v, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        } else {
            if (!v.is_number()) throw MapMistake{line_of(v), key, "wants a number or an array of numbers"};
            out.push_back(*v.value<double>());
        }
    };
    if (const toml::array* a = node.as_array())
        for (const toml::node& v : *a) one(v);
    else
        one(node);
    return out;
}

const char* role_name(MapRole r) { return r == MapRole::input ? "input" : r == MapRole::state ? "state" : "output"; }

// end_byte() is one past the last byte, hence the minus 1: a value with first_byte() 8 and
// end_byte() 16 is shown as "bytes 8 to 15".
std::string describe(const MappedValue& v) {
    return "\"" + v.name + "\" (argument " + std::to_string(v.position) + ", bytes " + std::to_string(v.first_byte()) +
           " to " + std::to_string(v.end_byte() - 1) + ")";
}

// Builds one value from its [[argument]] table and throws on the first mistake. The order of the
// steps matters: type and count are read before `value` and `initial`, because `sized` uses both,
// and the role before them, because it decides which of the two is allowed.
MappedValue read_value(const toml::table& t, const std::string& prefix, const MappedFamily& f) {
    check_keys(t, {"position", "index", "name", "type", "count", "role", "initial", "value", "starter"}, prefix);
    MappedValue v;
    v.line = line_of(t);
    const toml::node* pn = t.get("position");
    if (!pn) throw MapMistake{v.line, prefix + "position", "is missing: the routine argument this value is in"};
    v.position = integer_of(*pn, prefix + "position", 1, f.routine_arguments);
    // An entry_place of 0 marks a position that lies within the routine's list but is not for the
    // map to fill. Positions count from 1 and library_names from 0, so argument 3 is named by
    // library_names[2].
    if (entry_place(f, v.position) == 0)
        throw MapMistake{line_of(*pn), prefix + "position",
                         "argument " + std::to_string(v.position) + " of " + f.slot(f.typed ? f.types[0] : 0) +
                             " is " + std::string(f.library_names[static_cast<std::size_t>(v.position - 1)]) +
                             ", which the library fills"};
    const toml::node* nn = t.get("name");
    if (!nn) throw MapMistake{v.line, prefix + "name", "is missing: the name of its column or history"};
    v.name = string_of(*nn, prefix + "name");
    if (v.name.empty() || v.name.find_first_of(" ,\"=\t") != std::string::npos)
        throw MapMistake{line_of(*nn), prefix + "name", "wants a name without blanks, commas, quotes or '='"};
    // rfind with start 0 matches at the very beginning and nowhere else: "buffer_1" is refused,
    // "my_buffer_1" is accepted. A clash with these names would give the run two columns of one
    // name.
    if (v.name == "step" || v.name == "time" || v.name == "lines" || v.name.rfind("buffer_", 0) == 0 ||
        v.name.rfind("service_", 0) == 0)
        throw MapMistake{line_of(*nn), prefix + "name", v.name + " is a column of the driver's own"};
    if (const toml::node* n = t.get("type")) {
        std::string type = string_of(*n, prefix + "type");
        if (type != "int" && type != "double") throw MapMistake{line_of(*n), prefix + "type", "wants \"int\" or \"double\""};
        v.integer = type == "int";
    }
    // Both bounds end at 1 << 20, which is 1048576. Without the key the default of MappedValue
    // stands.
    if (const toml::node* n = t.get("count")) v.count = integer_of(*n, prefix + "count", 1, 1 << 20);
    if (const toml::node* n = t.get("index")) v.index = integer_of(*n, prefix + "index", 1, 1 << 20);
    const toml::node* rn = t.get("role");
    if (!rn) throw MapMistake{v.line, prefix + "role", "is missing: input, state or output"};
    std::string role = string_of(*rn, prefix + "role");
    if (role == "input") v.role = MapRole::input;
    else if (role == "state") v.role = MapRole::state;
    else if (role == "output") v.role = MapRole::output;
    else throw MapMistake{line_of(*rn), prefix + "role", "wants input, state or output, not " + role};
    // Turns the node into exactly v.count numbers or throws. With a count of 3, the single value 5
    // stands for 5, 5, 5, three values are taken as they are, and two are refused with "wants one
    // value or 3 (the count), not 2". It captures `v` by reference, so type and count must already
    // be set when it is called.
    auto sized = [&](const toml::node& n, const std::string& key) {
        std::vector<double> x = values_of(n, key, v.integer);
        if (x.size() == 1) x.assign(static_cast<std::size_t>(v.count), x[0]);
        if (static_cast<int>(x.size()) != v.count)
            throw MapMistake{line_of(n), key,
                             (v.count == 1 ? std::string("wants one value") : "wants one value or " + std::to_string(v.count) +
                                                                               " (the count)") +
                                 ", not " + std::to_string(x.size())};
        return x;
    };
    // A constant is kept in `initial` with the `constant` flag set, so code that reads `initial`
    // has to look at the flag to tell a start from a value held over the steps.
    if (const toml::node* n = t.get("value")) {
        if (v.role != MapRole::input)
            throw MapMistake{line_of(*n), prefix + "value",
                             std::string("a ") + role_name(v.role) + " is not given a value each step; its start is `initial`"};
        v.initial = sized(*n, prefix + "value");
        v.constant = true;
    }
    // `value` demands the input role and `initial` refuses it, so a table that gives both is
    // stopped by one of the two tests and `initial` is not overwritten here.
    if (const toml::node* n = t.get("initial")) {
        if (v.role == MapRole::input)
            throw MapMistake{line_of(*n), prefix + "initial", "an input takes its history from [loading], or a `value`"};
        v.initial = sized(*n, prefix + "initial");
    }
    // From here on `initial` holds v.count numbers on every path: those given, or zeros. An input
    // without a `value` also gets the zeros.
    if (v.initial.empty()) v.initial.assign(static_cast<std::size_t>(v.count), 0.0);
    if (const toml::node* n = t.get("starter")) {
        if (f.readers.empty())
            throw MapMistake{line_of(*n), prefix + "starter", std::string("the ") + f.name + " has no starter call"};
        // Starter arguments open to the map begin at 3, so a family with 4 reader arguments takes
        // 3 to 6. A reader_position of 0 is therefore free to mean "none", which check_overlaps
        // relies on.
        v.reader_position = integer_of(*n, prefix + "starter", 3, 2 + f.reader_arguments);
    }
    return v;
}

// Two values of one argument that share a byte, or one starter argument given to two.
void check_overlaps(const std::vector<MappedValue>& values, const std::string& key) {
    // Compares each value with those before it and blames the later one, so the message points at
    // the table added last and names the earlier one as the owner.
    for (std::size_t b = 0; b < values.size(); ++b)
        for (std::size_t a = 0; a < b; ++a) {
            const MappedValue &x = values[a], &y = values[b];
            const std::string at = key + "[" + std::to_string(b) + "]";
            // An empty `shared` means no clash so far and also stops both loops. That works
            // because read_value refuses empty names. Equal names settle it at once; otherwise the
            // columns of the two values are compared one by one, since a value with a count above
            // 1 has several.
            std::string shared = x.name == y.name ? y.name : "";
            for (int i = 0; i < x.count && shared.empty(); ++i)
                for (int j = 0; j < y.count && shared.empty(); ++j)
                    if (x.column(i) == y.column(j)) shared = y.column(j);
            if (!shared.empty())
                throw MapMistake{y.line, at + ".name",
                                 "the column " + shared + " is taken by " + key + "[" + std::to_string(a) + "] " +
                                     describe(x)};
            // The byte ranges are half open: bytes 0 to 8 and 8 to 16 only touch and pass, while 0
            // to 8 and 4 to 12 overlap, as 0 < 12 and 4 < 8. Ranges in different arguments are not
            // compared.
            if (x.position == y.position && x.first_byte() < y.end_byte() && y.first_byte() < x.end_byte())
                throw MapMistake{y.line, at, describe(y) + " overlaps " + key + "[" + std::to_string(a) + "] " + describe(x)};
            // This test and the next keep starter arguments and routine arguments paired one to
            // one. Here one starter argument would stand for two routine arguments; below, one
            // routine argument would go to two starter arguments. A value without a starter passes
            // both.
            if (x.reader_position && x.reader_position == y.reader_position && x.position != y.position)
                throw MapMistake{y.line, at + ".starter",
                                 "starter argument " + std::to_string(y.reader_position) + " is argument " +
                                     std::to_string(x.position) + "'s block (" + key + "[" + std::to_string(a) +
                                     "]), not argument " + std::to_string(y.position) + "'s"};
            if (x.position == y.position && x.reader_position != y.reader_position && x.reader_position &&
                y.reader_position)
                throw MapMistake{y.line, at + ".starter",
                                 "argument " + std::to_string(y.position) + " is one block, handed to the starter as " +
                                     std::to_string(x.reader_position) + " already"};
        }
}

// A constant, or the name of a loading history.
void constant_or_history(const toml::node& n, const std::string& key, bool integer, double& value, std::string& history) {
    // Writes either `value` or `history` and leaves the other as the caller had it, so a non-empty
    // history is the sign that the constant does not apply. That is why an empty string is
    // refused.
    if (n.is_string()) {
        history = *n.value<std::string>();
        if (history.empty()) throw MapMistake{line_of(n), key, "wants a number or the name of a history"};
    } else if (integer) {
        value = integer_of(n, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    } else if (n.is_number()) {
        value = *n.value<double>();
    } else {
        throw MapMistake{line_of(n), key, "wants a number or the name of a history"};
    }
}

// Reads the tables keyed by slot number, as in [services.7], and appends one ScriptedService for
// each.
void read_services(const toml::table& t, std::vector<ScriptedService>& services) {
    for (auto&& [k, node] : t) {
        const std::string key = "services." + std::string(k.str());
        const std::string text(k.str());
        int slot = -1;
        // At most two digits reach stoi, so it can neither throw nor overflow. Any other text
        // leaves the slot at -1, which the range test below reports.
        if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos)
            slot = std::stoi(text);
        if (slot < 0 || slot >= zeluser::service_count)
            throw MapMistake{line_of(node), key, "wants a service slot, 0 to " + std::to_string(zeluser::service_count - 1)};
        if (slot == zeluser::host_thread_index_slot || slot == zeluser::host_write_line_slot ||
            slot == zeluser::host_stop_slot)
            throw MapMistake{line_of(node), key,
                             "slot " + text + " is a service the library itself calls, which the driver serves"};
        const toml::table* st = node.as_table();
        if (!st) throw MapMistake{line_of(node), key, "wants a table: returns, type, arguments, record"};
        const std::string prefix = key + ".";
        check_keys(*st, {"returns", "type", "arguments", "record"}, prefix);
        ScriptedService s;
        s.slot = slot;
        s.line = line_of(node);
        // The type comes before `returns`, since it decides whether the returned constant must be
        // an integer.
        if (const toml::node* n = st->get("type")) {
            std::string type = string_of(*n, prefix + "type");
            if (type != "int" && type != "double") throw MapMistake{line_of(*n), prefix + "type", "wants \"int\" or \"double\""};
            s.real = type == "double";
        }
        if (const toml::node* n = st->get("returns")) constant_or_history(*n, prefix + "returns", !s.real, s.value, s.history);
        if (const toml::node* n = st->get("arguments")) {
            const toml::array* a = n->as_array();
            if (!a) throw MapMistake{line_of(*n), prefix + "arguments", "wants an array of \"int\" and \"double\""};
            for (const toml::node& e : *a) {
                // An element that is not a string becomes "" and so fails the same test as a wrong
                // type name.
                std::string type = e.is_string() ? *e.value<std::string>() : "";
                if (type != "int" && type != "double")
                    throw MapMistake{line_of(e), prefix + "arguments", "wants an array of \"int\" and \"double\""};
                s.argument_integer.push_back(type == "int");
            }
            if (s.argument_integer.size() > 6)
                throw MapMistake{line_of(*n), prefix + "arguments", "records at most 6 arguments"};
        }
        if (const toml::node* n = st->get("record")) {
            std::string record = string_of(*n, prefix + "record");
            if (record != "columns" && record != "log")
                throw MapMistake{line_of(*n), prefix + "record", "wants \"columns\" or \"log\""};
            s.columns = record == "columns";
        }
        services.push_back(s);
    }
}

}  // namespace

// The caller must have set setup.family, which is dereferenced at once, and should pass a fresh
// setup, since values, services and input lines are appended. The first mistake ends the reading
// by exception and leaves the setup partly filled.
void read_argument_map(const toml::table& root, const std::string&, MappedSetup& setup) {
    const MappedFamily& f = *setup.family;
    if (f.typed) {
        const toml::node* tn = root.get("type");
        if (!tn) throw MapMistake{1, "type", "is missing"};
        setup.type = integer_of(*tn, "type", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // Tested ahead of the general list below, so that such a spring type gets its particular
        // reason instead of "reaches no routine".
        if (std::string_view(f.entry) == "ENG_RUSER" && spring_without_engine_routine(setup.type))
            throw MapMistake{line_of(*tn), "type", spring_without_engine_routine_reason(setup.type)};
        if (std::find(f.types.begin(), f.types.end(), setup.type) == f.types.end()) {
            std::string list;
            // Joins the types as a phrase: 29, 30, 31 become "29, 30 and 31", the comma before the
            // second and " and " before the last.
            for (std::size_t k = 0; k < f.types.size(); ++k)
                list += (k == 0 ? "" : k + 1 == f.types.size() ? " and " : ", ") + std::to_string(f.types[k]);
            throw MapMistake{line_of(*tn), "type",
                             std::string(f.name) + " type " + std::to_string(setup.type) + " reaches no routine; " +
                                 f.entry + " runs " + list};
        }
    } else if (const toml::node* tn = root.get("type")) {
        throw MapMistake{line_of(*tn), "type", std::string("the ") + f.name + " has one routine and takes no type"};
    }
    const toml::node* an = root.get("argument");
    if (an) {
        const toml::array* a = an->as_array();
        if (!a || !a->is_array_of_tables())
            throw MapMistake{line_of(*an), "argument", "wants [[argument]] tables"};
        int k = 0;
        // The index in the key counts from 0, so the first table is reported as "argument[0].".
        // The dereference of as_table() rests on the array-of-tables test above.
        for (const toml::node& n : *a)
            setup.values.push_back(read_value(*n.as_table(), "argument[" + std::to_string(k++) + "].", f));
        check_overlaps(setup.values, "argument");
    }
    if (const toml::node* sn = root.get("services")) {
        const toml::table* t = sn->as_table();
        if (!t) throw MapMistake{line_of(*sn), "services", "wants a table of service slots"};
        read_services(*t, setup.services);
    }
    if (const toml::node* bn = root.get("buffer")) {
        if (!f.buffer) throw MapMistake{line_of(*bn), "buffer", std::string("the ") + f.name + " is handed no buffer"};
        const toml::table* t = bn->as_table();
        if (!t) throw MapMistake{line_of(*bn), "buffer", "wants a table: integer, values"};
        check_keys(*t, {"integer", "values"}, "buffer.");
        setup.buffer = true;
        // Place 0 of buffer_values and buffer_histories belongs to the integer and places 1 to 9
        // to the nine values, hence the k + 1 below.
        if (const toml::node* n = t->get("integer"))
            constant_or_history(*n, "buffer.integer", true, setup.buffer_values[0], setup.buffer_histories[0]);
        if (const toml::node* n = t->get("values")) {
            const toml::array* a = n->as_array();
            if (!a || a->size() != 9)
                throw MapMistake{line_of(*n), "buffer.values", "wants nine numbers or history names"};
            for (std::size_t k = 0; k < 9; ++k)
                constant_or_history(*a->get(k), "buffer.values", false, setup.buffer_values[k + 1],
                                    setup.buffer_histories[k + 1]);
        }
    }
    if (const toml::node* in = root.get("input")) {
        if (!f.window_file) throw MapMistake{line_of(*in), "input", std::string("the ") + f.name + " reads no input file"};
        const toml::array* a = in->as_array();
        if (!a) throw MapMistake{line_of(*in), "input", "wants an array of strings, one per line of the window input file"};
        for (const toml::node& l : *a) {
            if (!l.is_string())
                throw MapMistake{line_of(l), "input", "wants an array of strings, one per line of the window input file"};
            // Each string ends in a newline, the last one as well: ["a", "b"] becomes "a\nb\n".
            setup.window_input += *l.value<std::string>() + "\n";
        }
    }
    // Every column name once: a history named like a service's or the buffer's is one history.
    std::vector<std::string> columns = mapped_columns(setup);
    // check_overlaps has compared the argument values with each other; this pass covers the whole
    // column list, with the services and the buffer, so it has to come after all of them are read.
    std::set<std::string> seen;
    for (const std::string& c : columns)
        if (!seen.insert(c).second)
            throw MapMistake{an ? line_of(*an) : 1, "argument", "the column " + c + " is named twice"};
}

}  // namespace zelhost::mat
