// A formula over the columns of a run's rows: numbers, column names, + - * / ^,
// parentheses, abs sqrt exp log sin cos min max pow, and pi. Checks compare with it, and
// a failure model coupled to a law takes its inputs from it.
#pragma once
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zelhost::mat {

// A formula over numbers, the CSV columns, + - * / ^, parentheses and a few functions.
class Expression {
public:
    // On success error stays empty and the tree is ready; on failure the result is null and error
    // says why. The caller must pass error empty, since the descent through sum, product, power,
    // unary and primary reads it as its stop flag.
    static std::shared_ptr<Expression> parse(const std::string& text, const std::vector<std::string>& names,
                                             std::string& error) {
        auto e = std::make_shared<Expression>();
        e->text_ = text;
        e->names_ = names;
        e->at_ = 0;
        int root = e->sum(error);
        if (error.empty()) {
            e->skip();
            // The descent stops at the first character it can't use, so leftover text is caught
            // here: "2 x" parses the 2 and reports "unexpected 'x'".
            if (e->at_ != text.size()) error = "unexpected '" + text.substr(e->at_) + "'";
        }
        if (!error.empty()) return nullptr;
        e->root_ = root;
        return e;
    }
    // The row must hold its values in the order of the names given to parse, because variables are
    // looked up by index without a bounds check.
    double value(const std::vector<double>& row) const { return eval(root_, row.data()); }
    double value(const double* row) const { return eval(root_, row); }

private:
    // Operands are indices into nodes_, with -1 for none, so they stay valid when the vector
    // grows.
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
    // Operands are added before the node that uses them, so a node's index is higher than those of
    // its operands.
    int add(Node n) {
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Folding each new term into left makes + and - group from the left: "8 - 3 - 2" becomes (8 -
    // 3) - 2 = 3. The skip in the loop header passes blanks before each test for an operator.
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
    // The exponent calls power again, so ^ groups from the right: 2^3^2 is 2^9 = 512. The base is
    // a unary, so a sign belongs to it, and the exponent may carry its own sign, as in 2^-1.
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
            // Negation has its own code '~', because '-' in eval reads two operands and this node
            // has one.
            return add({'~', 0, 0, "", unary(error), -1});
        }
        return primary(error);
    }
    // Returns -1 when it can't build a node. Callers may still hang that -1 under a new node,
    // which does no harm because parse drops the whole tree once error is set.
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
            // When the parenthesis is missing this can step one past the end, so position tests
            // use < and >= rather than equality.
            ++at_;
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t used = 0;
            double v = 0;
            try {
                // stod reads the longest number it can and reports its length, so "2e-3*x" takes
                // four characters and leaves "*x". It throws for a lone "." and for values out of
                // range.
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
            // The parenthesis after a name, with or without blanks between, decides that it is a
            // function. A column called min can therefore still be used as plain min.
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
                // b is still -1 if no comma was read, so this compares the count given with the
                // count needed: min(x) and abs(x, y) are both refused. It protects eval, which
                // follows b for the two-argument names.
                bool two = name == "min" || name == "max" || name == "pow";
                if (error.empty() && two != (b >= 0)) error = name + " takes " + (two ? "two" : "one") + " argument";
                return add({'f', 0, 0, name, a, b});
            }
            // Tested before the columns, so a column named pi can't be reached.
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
    // Walks the tree from node k. Arithmetic isn't checked: a division by zero or the root of a
    // negative number comes back as an infinity or NaN for the caller to deal with.
    double eval(int k, const double* row) const {
        const Node& n = nodes_[static_cast<std::size_t>(k)];
        switch (n.op) {
            case 'n': return n.number;
            case 'v': return row[n.variable];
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
        // Evaluated only after the one-argument functions have returned, since their b is -1 and
        // not a valid index.
        double b = eval(n.b, row);
        if (n.function == "min") return std::min(a, b);
        if (n.function == "max") return std::max(a, b);
        // Only pow is left, because primary admits no other names. A function added to the set
        // there needs its own line here too.
        return std::pow(a, b);
    }
    std::string text_;
    std::vector<std::string> names_;
    // Read position in text_; it matters only during parse, and evaluation leaves it alone.
    std::size_t at_ = 0;
    std::vector<Node> nodes_;
    int root_ = -1;
};


}  // namespace zelhost::mat
