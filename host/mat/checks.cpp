#include "mat/checks.hpp"
#include "mat/output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "zelhost/capture.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {

// A formula over numbers, the CSV columns, + - * / ^, parentheses and a few functions.
class Expression {
public:
    static std::shared_ptr<Expression> parse(const std::string& text, const std::vector<std::string>& names,
                                             std::string& error) {
        auto e = std::make_shared<Expression>();
        e->text_ = text;
        e->names_ = names;
        e->at_ = 0;
        int root = e->sum(error);
        if (error.empty()) {
            e->skip();
            if (e->at_ != text.size()) error = "unexpected '" + text.substr(e->at_) + "'";
        }
        if (!error.empty()) return nullptr;
        e->root_ = root;
        return e;
    }
    double value(const std::vector<double>& row) const { return eval(root_, row); }

private:
    struct Node {
        char op;  // 'n' number, 'v' variable, 'f' function, or an operator
        double number = 0;
        int variable = 0;
        std::string function;
        int a = -1, b = -1;
    };
    void skip() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }
    int add(Node n) {
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    int sum(std::string& error) {
        int left = product(error);
        for (skip(); error.empty() && at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'); skip()) {
            char op = text_[at_++];
            int right = product(error);
            left = add({op, 0, 0, "", left, right});
        }
        return left;
    }
    int product(std::string& error) {
        int left = power(error);
        for (skip(); error.empty() && at_ < text_.size() && (text_[at_] == '*' || text_[at_] == '/'); skip()) {
            char op = text_[at_++];
            int right = power(error);
            left = add({op, 0, 0, "", left, right});
        }
        return left;
    }
    int power(std::string& error) {
        int base = unary(error);
        skip();
        if (error.empty() && at_ < text_.size() && text_[at_] == '^') {
            ++at_;
            int exponent = power(error);
            return add({'^', 0, 0, "", base, exponent});
        }
        return base;
    }
    int unary(std::string& error) {
        skip();
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
            return add({'~', 0, 0, "", unary(error), -1});
        }
        return primary(error);
    }
    int primary(std::string& error) {
        skip();
        if (at_ >= text_.size()) {
            error = "the formula ends too early";
            return -1;
        }
        char c = text_[at_];
        if (c == '(') {
            ++at_;
            int inner = sum(error);
            skip();
            if (at_ >= text_.size() || text_[at_] != ')') error = "a ')' is missing";
            ++at_;
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t used = 0;
            double v = 0;
            try {
                v = std::stod(text_.substr(at_), &used);
            } catch (...) {
                error = "bad number at '" + text_.substr(at_) + "'";
                return -1;
            }
            at_ += used;
            return add({'n', v, 0, "", -1, -1});
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = at_;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
                ++at_;
            std::string name = text_.substr(start, at_ - start);
            skip();
            if (at_ < text_.size() && text_[at_] == '(') {
                static const std::set<std::string> functions = {"abs", "sqrt", "exp", "log", "sin", "cos",
                                                                "min", "max", "pow"};
                if (!functions.count(name)) {
                    error = "unknown function " + name;
                    return -1;
                }
                ++at_;
                int a = sum(error), b = -1;
                skip();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    b = sum(error);
                    skip();
                }
                if (at_ >= text_.size() || text_[at_] != ')') error = "a ')' is missing after " + name;
                ++at_;
                bool two = name == "min" || name == "max" || name == "pow";
                if (error.empty() && two != (b >= 0)) error = name + " takes " + (two ? "two" : "one") + " argument";
                return add({'f', 0, 0, name, a, b});
            }
            if (name == "pi") return add({'n', 3.141592653589793, 0, "", -1, -1});
            auto it = std::find(names_.begin(), names_.end(), name);
            if (it == names_.end()) {
                error = "unknown column " + name;
                return -1;
            }
            return add({'v', 0, static_cast<int>(it - names_.begin()), "", -1, -1});
        }
        error = std::string("unexpected '") + c + "'";
        return -1;
    }
    double eval(int k, const std::vector<double>& row) const {
        const Node& n = nodes_[static_cast<std::size_t>(k)];
        switch (n.op) {
            case 'n': return n.number;
            case 'v': return row[static_cast<std::size_t>(n.variable)];
            case '~': return -eval(n.a, row);
            case '+': return eval(n.a, row) + eval(n.b, row);
            case '-': return eval(n.a, row) - eval(n.b, row);
            case '*': return eval(n.a, row) * eval(n.b, row);
            case '/': return eval(n.a, row) / eval(n.b, row);
            case '^': return std::pow(eval(n.a, row), eval(n.b, row));
            default: break;
        }
        double a = eval(n.a, row);
        if (n.function == "abs") return std::fabs(a);
        if (n.function == "sqrt") return std::sqrt(a);
        if (n.function == "exp") return std::exp(a);
        if (n.function == "log") return std::log(a);
        if (n.function == "sin") return std::sin(a);
        if (n.function == "cos") return std::cos(a);
        double b = eval(n.b, row);
        if (n.function == "min") return std::min(a, b);
        if (n.function == "max") return std::max(a, b);
        return std::pow(a, b);
    }
    std::string text_;
    std::vector<std::string> names_;
    std::size_t at_ = 0;
    std::vector<Node> nodes_;
    int root_ = -1;
};

namespace {

namespace fs = std::filesystem;

// A mistake in a test file, with its line.
struct Mistake {
    int line;
    std::string key, what;
};

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

void check_keys(const toml::table& table, std::initializer_list<const char*> allowed, const std::string& prefix) {
    for (auto&& [key, node] : table) {
        bool known = false;
        for (const char* a : allowed) known = known || key.str() == a;
        if (!known) throw Mistake{line_of(node), prefix + std::string(key.str()), "unknown key"};
    }
}

template <class T>
T get(const toml::table& table, const char* key, T fallback, const std::string& prefix, const char* type) {
    const toml::node* node = table.get(key);
    if (!node) return fallback;
    std::optional<T> v = node->value<T>();
    if constexpr (std::is_same_v<T, double>) {
        if (!node->is_number()) v.reset();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!node->is_integer()) v.reset();
    }
    if (!v) throw Mistake{line_of(*node), prefix + key, std::string("wants ") + type};
    return *v;
}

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

Block read_block(const toml::table& t, const std::string& prefix) {
    check_keys(t, {"times", "steps", "repeat", "xx", "yy", "zz", "xy", "yz", "zx"}, prefix);
    Block b;
    const toml::node* times = t.get("times");
    if (!times) throw Mistake{line_of(t), prefix + "times", "is missing"};
    b.times = numbers(*times, prefix + "times");
    if (b.times.size() < 2) throw Mistake{line_of(*times), prefix + "times", "wants two times or more"};
    for (std::size_t k = 1; k < b.times.size(); ++k)
        if (!(b.times[k] > b.times[k - 1])) throw Mistake{line_of(*times), prefix + "times", "must increase"};
    const toml::node* steps = t.get("steps");
    if (!steps) throw Mistake{line_of(t), prefix + "steps", "is missing"};
    if (steps->is_integer()) {
        b.steps.assign(b.times.size() - 1, static_cast<int>(*steps->value<std::int64_t>()));
    } else if (const toml::array* a = steps->as_array()) {
        for (const toml::node& v : *a) {
            if (!v.is_integer()) throw Mistake{line_of(v), prefix + "steps", "wants integers"};
            b.steps.push_back(static_cast<int>(*v.value<std::int64_t>()));
        }
        if (b.steps.size() != b.times.size() - 1)
            throw Mistake{line_of(*steps), prefix + "steps", "wants one count per segment between the times"};
    } else {
        throw Mistake{line_of(*steps), prefix + "steps", "wants an integer or an array of integers"};
    }
    for (int n : b.steps)
        if (n <= 0) throw Mistake{line_of(*steps), prefix + "steps", "must be 1 or more, not " + std::to_string(n)};
    b.repeat = static_cast<int>(get<std::int64_t>(t, "repeat", 1, prefix, "an integer"));
    if (b.repeat <= 0) throw Mistake{line_of(*t.get("repeat")), prefix + "repeat", "must be 1 or more"};
    for (std::size_t c = 0; c < 6; ++c) {
        const toml::node* node = t.get(component_names[c]);
        if (!node) continue;
        std::string key = prefix + component_names[c];
        const toml::table* ct = node->as_table();
        if (!ct) throw Mistake{line_of(*node), key, "wants a table such as { strain = [...] } or { stress = [...] }"};
        check_keys(*ct, {"strain", "stress"}, key + ".");
        if (ct->size() != 1)
            throw Mistake{line_of(*node), key, "component given twice: impose its strain or its stress, not both"};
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

Loading read_loading(const toml::table& t, double start, std::string& description) {
    const std::string prefix = "loading.";
    if (t.contains("path")) {
        check_keys(t, {"path", "steps", "increment", "timestep"}, prefix);
        std::string path = get<std::string>(t, "path", "", prefix, "a string");
        if (!is_named_path(path)) throw Mistake{line_of(*t.get("path")), prefix + "path", "unknown path " + path};
        int steps = static_cast<int>(get<std::int64_t>(t, "steps", 100, prefix, "an integer"));
        if (steps <= 0)
            throw Mistake{line_of(*t.get("steps")), prefix + "steps", "must be 1 or more, not " + std::to_string(steps)};
        Loading loading;
        std::string error;
        named_path(path, steps, get<double>(t, "increment", 1e-5, prefix, "a number"),
                   get<double>(t, "timestep", 1e-6, prefix, "a number"), loading, error);
        description = path;
        return loading;
    }
    std::vector<Block> blocks;
    if (const toml::node* list = t.get("block")) {
        check_keys(t, {"block"}, prefix);
        const toml::array* a = list->as_array();
        if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*list), prefix + "block", "wants [[loading.block]] tables"};
        int k = 0;
        for (const toml::node& n : *a) blocks.push_back(read_block(*n.as_table(), prefix + "block[" + std::to_string(k++) + "]."));
    } else {
        blocks.push_back(read_block(t, prefix));
    }
    description = "piecewise loading";
    return from_blocks(blocks, start, description);
}

std::string dir_of(const std::string& file) {
    fs::path p = fs::path(file).parent_path();
    return p.empty() ? "." : p.string();
}

// time and the reference column from a CSV with a header line.
void read_reference(Check& c, const std::string& path, int line, const std::string& key) {
    std::ifstream in(path);
    const std::string& shown = c.reference;  // as the test file gives it
    if (!in) throw Mistake{line, key, "cannot read the reference " + shown};
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    std::stringstream hs(header);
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
    std::size_t tk = find("time"), vk = find(c.reference_column);
    std::string row;
    int number = 1;
    while (std::getline(in, row)) {
        ++number;
        if (row.empty() || row == "\r") continue;
        std::vector<double> values;
        std::stringstream rs(row);
        for (std::string v; std::getline(rs, v, ',');) {
            try {
                values.push_back(std::stod(v));
            } catch (...) {
                values.push_back(std::nan(""));
            }
        }
        if (values.size() < names.size())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": fewer values than columns"};
        if (!c.reference_time.empty() && values[tk] < c.reference_time.back())
            throw Mistake{line, key, shown + ":" + std::to_string(number) + ": time goes backwards"};
        c.reference_time.push_back(values[tk]);
        c.reference_value.push_back(values[vk]);
    }
    if (c.reference_time.empty()) throw Mistake{line, key, "the reference " + shown + " has no rows"};
}

double interpolate(const std::vector<double>& t, const std::vector<double>& v, double at, bool& inside) {
    inside = !t.empty() && at >= t.front() && at <= t.back();
    if (!inside) return std::nan("");
    auto hi = std::lower_bound(t.begin(), t.end(), at);
    std::size_t k = static_cast<std::size_t>(hi - t.begin());
    if (t[k] == at) return v[k];
    double f = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return v[k - 1] + f * (v[k] - v[k - 1]);
}

}  // namespace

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
        if (what.find("redefine") != std::string::npos && quote != std::string::npos)
            what = what.substr(quote + 1, what.find('\'', quote + 1) - quote - 1) + ": given twice";
        error = file + ":" + std::to_string(e.source().begin.line) + ": " + what;
        return false;
    }
    try {
        check_keys(root, {"title", "family", "law", "si", "si_file", "density", "state", "loading", "newton", "check",
                          "plot", "replay"}, "");
        RunSetup& run = test.run;
        run.title = get<std::string>(root, "title", test.name, "", "a string");
        std::string family = get<std::string>(root, "family", "solid", "", "a string");
        run.family = find_family(family, Kind::law);
        if (!run.family)
            throw Mistake{line_of(*root.get("family")), "family", "wants " + family_names(Kind::law)};
        if (!root.contains("law")) throw Mistake{1, "law", "is missing"};
        run.law = static_cast<int>(get<std::int64_t>(root, "law", 29, "", "an integer"));
        run.density = get<double>(root, "density", 7.8e-9, "", "a number");
        if (const toml::node* si = root.get("si")) {
            const toml::array* a = si->as_array();
            if (!a) throw Mistake{line_of(*si), "si", "wants an array of strings, one per SI line"};
            for (const toml::node& l : *a) {
                if (!l.is_string()) throw Mistake{line_of(l), "si", "wants an array of strings, one per SI line"};
                run.si_text += *l.value<std::string>() + "\n";
            }
        } else if (const toml::node* sf = root.get("si_file")) {
            std::string path = get<std::string>(root, "si_file", "", "", "a string");
            path = (fs::path(dir_of(file)) / path).string();
            if (!file_exists(path)) throw Mistake{line_of(*sf), "si_file", "cannot read " + path};
            run.si_text = read_file_bytes(path);  // the user's file as it is, whatever its line ends
        } else {
            throw Mistake{1, "si", "is missing: the law's input lines (si = [...] or si_file)"};
        }
        if (const toml::node* st = root.get("state")) {
            const toml::array* a = st->as_array();
            if (!a) throw Mistake{line_of(*st), "state", "wants an array of strings such as \"53:2\""};
            for (const toml::node& s : *a) {
                StateColumn c;
                if (!s.is_string() || !parse_state(*s.value<std::string>(), c))
                    throw Mistake{line_of(s), "state", "wants strings N, N:K, VN or VN:K"};
                std::string why = state_error(*run.family, c);
                if (!why.empty()) throw Mistake{line_of(s), "state", why.substr(why.find(' ') + 1)};
                run.state.push_back(c);
            }
        }
        if (const toml::node* nt = root.get("newton")) {
            const toml::table* t = nt->as_table();
            if (!t) throw Mistake{line_of(*nt), "newton", "wants a table"};
            check_keys(*t, {"tolerance", "iterations", "min_substep"}, "newton.");
            run.newton.tolerance = get<double>(*t, "tolerance", run.newton.tolerance, "newton.", "a number");
            run.newton.iterations =
                static_cast<int>(get<std::int64_t>(*t, "iterations", run.newton.iterations, "newton.", "an integer"));
            run.newton.min_substep = get<double>(*t, "min_substep", run.newton.min_substep, "newton.", "a number");
        }
        if (const toml::node* r = root.get("replay")) {
            const toml::table* t = r->as_table();
            if (!t) throw Mistake{line_of(*r), "replay", "wants a table"};
            check_keys(*t, {"step", "time", "strain", "stress", "uparam", "arguments", "fields", "header"}, "replay.");
            run.has_start = true;
            ReplayStart& s = run.start;
            s.step = static_cast<int>(get<std::int64_t>(*t, "step", 1, "replay.", "an integer"));
            s.time = get<double>(*t, "time", 0, "replay.", "a number");
            auto six = [&](const char* key, Six& out) {
                if (const toml::node* n = t->get(key)) {
                    std::vector<double> v = numbers(*n, std::string("replay.") + key);
                    if (v.size() != 6) throw Mistake{line_of(*n), std::string("replay.") + key, "wants six values"};
                    std::copy(v.begin(), v.end(), out.begin());
                }
            };
            six("strain", s.strain);
            six("stress", s.point.stress);
            if (const toml::node* n = t->get("uparam")) s.point.uparam = numbers(*n, "replay.uparam");
            if (const toml::node* n = t->get("arguments")) {
                if (!n->is_table()) throw Mistake{line_of(*n), "replay.arguments", "wants a table"};
                for (auto&& [k, v] : *n->as_table())
                    s.point.args[std::atoi(std::string(k.str()).c_str())] =
                        numbers(v, "replay.arguments." + std::string(k.str()));
            }
            if (const toml::node* n = t->get("fields")) {
                if (!n->is_table()) throw Mistake{line_of(*n), "replay.fields", "wants a table"};
                for (auto&& [k, v] : *n->as_table()) {
                    std::size_t index = static_cast<std::size_t>(std::atoi(std::string(k.str()).c_str()));
                    if (s.point.fields.size() < index) s.point.fields.resize(index);
                    if (index > 0) s.point.fields[index - 1] = numbers(v, "replay.fields." + std::string(k.str()));
                }
            }
            if (const toml::node* n = t->get("header"))
                for (double v : numbers(*n, "replay.header")) s.point.header.push_back(static_cast<int>(v));
        }
        const toml::node* ln = root.get("loading");
        if (!ln || !ln->is_table()) throw Mistake{ln ? line_of(*ln) : 1, "loading", ln ? "wants a table" : "is missing"};
        std::string description;
        run.loading = read_loading(*ln->as_table(), run.has_start ? run.start.time : 0, description);
        run.loading_origin = file + ":" + std::to_string(line_of(*ln)) + ": loading";
        run.loading.description = description;
        if (run.loading.steps.empty()) throw Mistake{line_of(*ln), "loading", "holds no step"};

        std::string plot = get<std::string>(root, "plot", "xx:xx", "", "a string");
        if (!parse_plot(plot, test.plot))
            throw Mistake{line_of(*root.get("plot")), "plot", "wants stress:strain pairs such as xx:xx,yy:xx"};

        std::vector<std::string> columns = run_columns(run);
        if (const toml::node* cn = root.get("check")) {
            const toml::array* a = cn->as_array();
            if (!a || !a->is_array_of_tables()) throw Mistake{line_of(*cn), "check", "wants [[check]] tables"};
            int index = 0;
            for (const toml::node& n : *a) {
                const toml::table& t = *n.as_table();
                std::string prefix = "check[" + std::to_string(index++) + "].";
                check_keys(t, {"name", "column", "reference", "reference_column", "expression", "abs", "rel"}, prefix);
                Check c;
                c.column = get<std::string>(t, "column", "", prefix, "a string");
                if (c.column.empty()) throw Mistake{line_of(t), prefix + "column", "is missing"};
                if (std::find(columns.begin(), columns.end(), c.column) == columns.end())
                    throw Mistake{line_of(*t.get("column")), prefix + "column", "no CSV column is named " + c.column};
                c.abs = get<double>(t, "abs", 0, prefix, "a number");
                c.rel = get<double>(t, "rel", 1e-12, prefix, "a number");
                c.reference = get<std::string>(t, "reference", "", prefix, "a string");
                c.expression_text = get<std::string>(t, "expression", "", prefix, "a string");
                if (c.reference.empty() == c.expression_text.empty())
                    throw Mistake{line_of(t), prefix + "reference", "a check wants a reference CSV or an expression, one of them"};
                if (!c.reference.empty()) {
                    c.reference_column = get<std::string>(t, "reference_column", c.column, prefix, "a string");
                    read_reference(c, (fs::path(dir_of(file)) / c.reference).string(), line_of(*t.get("reference")),
                                   prefix + "reference");
                } else {
                    std::string why;
                    c.expression = Expression::parse(c.expression_text, columns, why);
                    if (!c.expression) throw Mistake{line_of(*t.get("expression")), prefix + "expression", why};
                }
                c.name = get<std::string>(t, "name", c.column + " against " + (c.reference.empty() ? c.expression_text : c.reference), prefix, "a string");
                test.checks.push_back(std::move(c));
            }
        }
    } catch (const Mistake& m) {
        error = file + ":" + std::to_string(m.line) + ": " + m.key + ": " + m.what;
        return false;
    }
    return true;
}

std::vector<CheckOutcome> evaluate(const TestFile& test, const RunResult& result) {
    std::vector<CheckOutcome> out;
    const std::vector<std::string>& columns = result.columns;
    std::vector<std::vector<double>> table;
    for (const std::string& name : columns) table.push_back(column(result, name));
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
                for (std::size_t j = 0; j < columns.size(); ++j) row[j] = table[j][k];
                want = c.expression->value(row);
            } else {
                bool inside;
                want = interpolate(c.reference_time, c.reference_value, time[k], inside);
                if (!inside) continue;
            }
            ++compared;
            double error = std::fabs(got[k] - want);
            bool ok = error <= c.abs + c.rel * std::fabs(want);
            if (!std::isfinite(error)) ok = false;
            double excess = std::isfinite(error) ? error - (c.abs + c.rel * std::fabs(want)) : INFINITY;
            if (!ok) passed = false;
            if (excess > worst || worst < 0) worst = excess, worst_time = time[k], worst_got = got[k], worst_want = want;
        }
        char detail[256];
        if (compared == 0) {
            passed = false;
            std::snprintf(detail, sizeof detail, "no row of the run lies within the reference's times");
        } else {
            std::snprintf(detail, sizeof detail, "%d rows; %s at time %.9g: %.12g, expected %.12g, error %.3g (abs %g, rel %g)",
                          compared, passed ? "nearest the tolerance" : "worst", worst_time, worst_got, worst_want,
                          std::fabs(worst_got - worst_want), c.abs, c.rel);
        }
        out.push_back({c.name, passed, detail});
    }
    return out;
}

std::vector<Curve> reference_curves(const TestFile& test, const RunResult& result) {
    std::vector<Curve> curves;
    std::vector<double> time = column(result, "time");
    for (const Check& c : test.checks) {
        if (c.column.rfind("sig_", 0) != 0) continue;
        int stress = component_index(c.column.substr(4));
        for (auto [s, strain] : test.plot) {
            if (s != stress) continue;
            Curve curve;
            curve.reference = true;
            curve.label = c.reference.empty() ? "expected " + c.column : c.reference;
            std::vector<double> x = column(result, std::string("eps_") + component_names[strain]);
            const std::vector<std::string>& columns = result.columns;
            std::vector<std::vector<double>> table;
            for (const std::string& name : columns) table.push_back(column(result, name));
            std::vector<double> row(columns.size());
            for (std::size_t k = 0; k < time.size(); ++k) {
                double want;
                if (c.expression) {
                    for (std::size_t j = 0; j < columns.size(); ++j) row[j] = table[j][k];
                    want = c.expression->value(row);
                } else {
                    bool inside;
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

std::string junit_xml(const std::vector<FileOutcome>& files) {
    int tests = 0, failures = 0;
    for (const FileOutcome& f : files) {
        tests += static_cast<int>(f.checks.size()) + 1;
        failures += f.exit_code != 0 && f.exit_code != 3 ? 1 : 0;
        for (const CheckOutcome& c : f.checks) failures += c.passed ? 0 : 1;
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"zelhost mat test\" tests=\"" << tests
        << "\" failures=\"" << failures << "\">\n";
    for (const FileOutcome& f : files) {
        int n = static_cast<int>(f.checks.size()) + 1, failed = f.exit_code != 0 && f.exit_code != 3 ? 1 : 0;
        for (const CheckOutcome& c : f.checks) failed += c.passed ? 0 : 1;
        out << "  <testsuite name=\"" << xml_escaped(f.name) << "\" file=\"" << xml_escaped(f.file) << "\" tests=\"" << n
            << "\" failures=\"" << failed << "\">\n";
        out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"run\"";
        if (f.exit_code == 0 || f.exit_code == 3)
            out << "/>\n";
        else
            out << ">\n      <failure message=\"" << xml_escaped(f.message) << "\" type=\"exit " << f.exit_code
                << "\"/>\n    </testcase>\n";
        for (const CheckOutcome& c : f.checks) {
            out << "    <testcase classname=\"" << xml_escaped(f.name) << "\" name=\"" << xml_escaped(c.name) << "\"";
            if (c.passed)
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
