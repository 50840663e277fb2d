// The bits of a double, both ways, and as the 16 hex digits the golden files hold.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace zeltest {

inline double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

inline std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline std::string hex(std::uint64_t b) {
    char s[17];
    for (int k = 15; k >= 0; --k, b >>= 4) s[k] = "0123456789ABCDEF"[b & 15];
    return std::string(s, 16);
}

inline double from_hex(const std::string& h) { return from_bits(std::stoull(h, nullptr, 16)); }

}  // namespace zeltest
