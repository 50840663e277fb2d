// Reading TOML values of a test file: what a key holds, or a Mistake that names its line
// and key. Shared by the readers of a test file's parts; not for use outside them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include <toml++/toml.h>

namespace zelhost::mat::test_toml {

// A mistake in a test file, with its line.
struct Mistake {
    int line;
    std::string key, what;
};

inline int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Throws on the first key of `table` not among `allowed`.
void check_keys(const toml::table& table, std::initializer_list<const char*> allowed, const std::string& prefix);

// The value of `key`, `fallback` when it is absent; a Mistake when it is not a `type`.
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

// An integer from `low` to `high`, which what it is read into holds, or a Mistake naming
// the key: a value out of range is never cut to another.
std::int64_t integer_in(const toml::node& node, const std::string& key, std::int64_t low, std::int64_t high);

// integer_in of `key` in `table`, `fallback` when it is absent.
int integer(const toml::table& table, const char* key, int fallback, const std::string& prefix, std::int64_t low,
            std::int64_t high);

constexpr std::int64_t int_min = std::numeric_limits<int>::min(), int_max = std::numeric_limits<int>::max();

// The number of a key of [replay.arguments] or [replay.fields]: 1 to `count`.
int key_number(const std::string& text, const toml::node& value, const std::string& key, int count,
               const std::string& range);

// An array of numbers.
std::vector<double> numbers(const toml::node& node, const std::string& key);

// The block of an integer argument from the 32-bit integers it holds (toml_integers); a
// replay file written before held the block as doubles, which numbers() reads.
std::vector<double> integer_block(const toml::node& node, const std::string& key);

// Whether the node is an array of integers alone.
bool holds_integers(const toml::node& node);

// An array of strings, one line each.
std::vector<std::string> strings(const toml::node& node, const std::string& key);

}  // namespace zelhost::mat::test_toml
