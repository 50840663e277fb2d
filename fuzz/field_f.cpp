// F20.0 and Fw.d input fields: zeluser::edit::read_f on arbitrary bytes. Every field must
// give a value or one of the runtime's errors, leave the result alone on error, and, for a
// plain number (sign, digits, point, exponent; no blanks), give the correctly rounded
// double of that number, which strtod computes independently.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/io/edit.hpp"
#include "harness.hpp"

namespace {

using zeluser::edit::ReadStatus;

bool digit(char c) { return c >= '0' && c <= '9'; }

// For a plain number: ok (with the value) or bad_real; `known` false for anything else.
ReadStatus plain(std::string_view f, int d, double& value, bool& known) {
    known = false;
    std::size_t i = 0;
    bool neg = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) neg = f[i++] == '-';
    std::string mantissa;
    bool point = false;
    int digits = 0;
    for (; i < f.size(); ++i) {
        if (digit(f[i])) {
            mantissa += f[i];
            ++digits;
        } else if (f[i] == '.' && !point) {
            point = true;
            mantissa += '.';
        } else {
            break;
        }
    }
    long exponent = 0;
    if (i < f.size()) {
        char c = f[i];
        bool letter = c != '\0' && std::strchr("eEdDqQ", c) != nullptr;
        if (!letter && c != '+' && c != '-') return ReadStatus::ok;  // not plain
        if (letter) ++i;
        bool eneg = false;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) eneg = f[i++] == '-';
        std::size_t start = i;
        for (; i < f.size() && digit(f[i]); ++i)
            if (i - start < 5) exponent = exponent * 10 + (f[i] - '0');
        if (i != f.size() || i - start > 4) return ReadStatus::ok;  // not plain, or a long exponent
        if (digits == 0 && !point) return ReadStatus::ok;         // "e5", "--5": left to the tests
        known = true;
        if (i == start) return ReadStatus::bad_real;  // an exponent without digits
        if (eneg) exponent = -exponent;
    }
    if (digits == 0 && !point) return ReadStatus::ok;  // "+", "": left to the tests
    known = true;
    if (!point) exponent -= d;
    if (exponent > 9999 || exponent < -9999) return ReadStatus::bad_real;
    if (digits == 0) {
        value = neg ? -0.0 : 0.0;
        return ReadStatus::ok;
    }
    std::string text = (neg ? "-" : "") + mantissa + "e" + std::to_string(exponent);
    value = std::strtod(text.c_str(), nullptr);
    return ReadStatus::ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int d = data[0] % 16;
    std::string_view field(reinterpret_cast<const char*>(data + 1), size - 1);
    if (field.size() > 120) field = field.substr(0, 120);

    const double sentinel = -12345.678;
    double value = sentinel;
    ReadStatus status = zeluser::edit::read_f(field, d, value);
    const char* text = zeluser::edit::read_status_text(status);
    if (status != ReadStatus::ok) {
        if (status != ReadStatus::bad_real) fuzzhost::mismatch("a real field gave an integer error", data, size);
        if (std::memcmp(&value, &sentinel, sizeof value) != 0) fuzzhost::mismatch("error but value changed", data, size);
        if (std::string(text) != "Bad value during floating point read") fuzzhost::mismatch("error text", data, size);
    }

    // A comma ends the field: what follows it never matters.
    std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
        double cut = sentinel;
        ReadStatus s2 = zeluser::edit::read_f(field.substr(0, comma), d, cut);
        if (s2 != status || std::memcmp(&cut, &value, sizeof cut) != 0)
            fuzzhost::mismatch("the text after a comma changed the field", data, size);
        field = field.substr(0, comma);
    }

    bool known = false;
    double expected = 0;
    ReadStatus want = plain(field, d, expected, known);
    if (known && field.find(' ') == std::string_view::npos) {
        if (want != status) fuzzhost::mismatch("status of a plain number", data, size);
        if (want == ReadStatus::ok && std::memcmp(&expected, &value, sizeof value) != 0 &&
            !(expected == 0 && value == 0))
            fuzzhost::mismatch("value of a plain number: got " + std::to_string(value), data, size);
    }
    return 0;
}
