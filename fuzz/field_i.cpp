// I10 input fields: zeluser::edit::read_i on arbitrary bytes. Every field must give a
// value or one of the runtime's errors, leave the result alone on error, and, for a plain
// integer (an optional sign and digits, no blanks), give its value or the overflow error.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/io/edit.hpp"
#include "harness.hpp"

using zeluser::edit::ReadStatus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view field(reinterpret_cast<const char*>(data), size);
    if (field.size() > 80) field = field.substr(0, 80);

    const std::int32_t sentinel = -777;
    std::int32_t value = sentinel;
    ReadStatus status = zeluser::edit::read_i(field, value);
    if (status == ReadStatus::bad_real) fuzzhost::mismatch("an integer field gave a real error", data, size);
    if (status != ReadStatus::ok && value != sentinel) fuzzhost::mismatch("error but value changed", data, size);

    std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
        std::int32_t cut = sentinel;
        if (zeluser::edit::read_i(field.substr(0, comma), cut) != status || cut != value)
            fuzzhost::mismatch("the text after a comma changed the field", data, size);
        field = field.substr(0, comma);
    }

    // Plain integers: [+-]digits, or nothing at all.
    std::size_t i = 0;
    bool neg = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) neg = field[i++] == '-';
    bool plain = true;
    for (std::size_t k = i; k < field.size(); ++k) plain = plain && field[k] >= '0' && field[k] <= '9';
    if (!plain) return 0;
    ReadStatus want = ReadStatus::ok;
    std::int64_t expected = 0;
    if (field.empty()) {
        expected = 0;
    } else if (i == field.size()) {
        want = ReadStatus::bad_integer;  // a sign that ends the field
    } else {
        for (std::size_t k = i; k < field.size(); ++k) {
            expected = expected * 10 + (field[k] - '0');
            if (expected > 2147483648LL) break;
        }
        if (neg) expected = -expected;
        if (expected > INT32_MAX || expected < INT32_MIN) want = ReadStatus::integer_overflow;
    }
    if (want != status) fuzzhost::mismatch("status of a plain integer", data, size);
    if (want == ReadStatus::ok && value != expected) fuzzhost::mismatch("value of a plain integer", data, size);
    return 0;
}
