#include "mat/test_file_toml.hpp"

#include <algorithm>
#include <cstring>

namespace zelhost::mat::test_toml {

void check_keys(const toml::table& table, std::initializer_list<const char*> allowed, const std::string& prefix) {
    for (auto&& [key, node] : table) {
        bool known = false;
        for (const char* a : allowed) known = known || key.str() == a;
        if (!known) throw Mistake{line_of(node), prefix + std::string(key.str()), "unknown key"};
    }
}

std::int64_t integer_in(const toml::node& node, const std::string& key, std::int64_t low, std::int64_t high) {
    if (!node.is_integer()) throw Mistake{line_of(node), key, "wants an integer"};
    const std::int64_t v = *node.value<std::int64_t>();
    if (v < low) throw Mistake{line_of(node), key, "must be " + std::to_string(low) + " or more, not " + std::to_string(v)};
    if (v > high) throw Mistake{line_of(node), key, "must be at most " + std::to_string(high) + ", not " + std::to_string(v)};
    return v;
}

int integer(const toml::table& table, const char* key, int fallback, const std::string& prefix, std::int64_t low,
            std::int64_t high) {
    const toml::node* node = table.get(key);
    return node ? static_cast<int>(integer_in(*node, prefix + key, low, high)) : fallback;
}

int key_number(const std::string& text, const toml::node& value, const std::string& key, int count,
               const std::string& range) {
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    const int number = digits ? std::stoi(text) : 0;
    if (number < 1 || number > count) throw Mistake{line_of(value), key, range};
    return number;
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

std::vector<double> integer_block(const toml::node& node, const std::string& key) {
    const toml::array* a = node.as_array();
    if (!a) throw Mistake{line_of(node), key, "wants an array of numbers"};
    std::vector<std::int32_t> words;
    for (const toml::node& v : *a) words.push_back(static_cast<std::int32_t>(integer_in(v, key, int_min, int_max)));
    std::vector<double> block((words.size() + 1) / 2, 0.0);
    std::memcpy(block.data(), words.data(), words.size() * sizeof(std::int32_t));
    return block;
}

bool holds_integers(const toml::node& node) {
    const toml::array* a = node.as_array();
    return a && std::all_of(a->begin(), a->end(), [](const toml::node& v) { return v.is_integer(); });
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

}  // namespace zelhost::mat::test_toml
