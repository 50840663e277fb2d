// Expected listing and trace records, built from the layout rules of list-directed and
// formatted output (the digits of each number come from the library's edit descriptors).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/io/edit.hpp"

namespace fuzzexpect {

// Bit for bit, except that any NaN matches any NaN: which operand's NaN an operation with
// two NaN operands passes on is the compiler's choice (it may swap the operands).
inline bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// One list-directed record: a leading blank; texts follow texts directly; a number, and a
// text after a number, are preceded by one blank.
class List {
public:
    List& text(std::string_view t) {
        if (number_) s_ += ' ';
        s_ += t;
        number_ = false;
        any_ = true;
        return *this;
    }
    List& integer(std::int32_t v) {
        char f[zeluser::edit::list_int_width];
        zeluser::edit::list_int(v, f);
        if (any_) s_ += ' ';
        s_.append(f, sizeof f);
        return mark();
    }
    List& real(double v) {
        char f[zeluser::edit::list_real_width];
        zeluser::edit::list_real(v, f);
        if (any_) s_ += ' ';
        s_.append(f, sizeof f);
        return mark();
    }
    std::string line() const { return s_ + "\n"; }

private:
    List& mark() {
        number_ = true;
        any_ = true;
        return *this;
    }
    std::string s_ = " ";
    bool number_ = false;
    bool any_ = false;
};

inline std::string e12_4(double v) {
    char f[12];
    zeluser::edit::edit_e(v, 12, 4, f);
    return std::string(f, sizeof f);
}

}  // namespace fuzzexpect
