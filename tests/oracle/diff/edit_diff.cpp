// The C++ side of the differential run of the output edit descriptors
// against gfortran (run.sh): random cases of one descriptor, aimed at
// rounding ties, powers of ten, the bounds of G's fixed range, subnormals,
// the ends of the range and non-finite values.
//
//   edit_diff cases KIND N SEED            the cases, for edit_oracle
//   edit_diff check KIND N SEED < ORACLE   the same cases against its output
//
// KIND is F, F0, E, ES, G, P (E, F and G with a scale factor), L or I (I0
// and Iw.m); EN; ZERO (E0.d, ES0.d, EN0.d, G0, G0.d, with Ee and kP); NEG (Fw.d
// and F0.d under a scale factor with d + k < 0); R4 (every real descriptor above,
// scale factors included, on REAL(4) values); LIST (list-directed REAL(8) and
// REAL(4)); RN (the real descriptors of both kinds as the runtime rounds them itself
// once an F or G field with d + k < 0 has switched it over: the oracle's RN descriptor
// puts it there; also on values exactly halfway where the field rounds). A refused field
// must be refused with the runtime's message. Where the runtime, rounding F digits itself,
// reads past the digits it printed into its buffer (edit_oracle.f90), we must write what
// it writes when no zeros stand there; such cases are counted apart.
#include <cctype>
#include <cmath>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "frame/io/edit.hpp"
#include "tests/oracle/diff/cases.hpp"
#include "tests/support/bits.hpp"

namespace {

using namespace zeluser::edit;

using zeltest::bits_of;
using zeltest::from_bits;

double pow10(int n) { return std::pow(10.0, n); }

// A value that a field of d digits finds hard.
double hard_real(Rng& r, int d) {
    double v;
    switch (r.below(10)) {
        case 0: v = from_bits(r.next()); break;  // any bits, NaN payloads included
        case 1: v = double(r.range(0, 99999)) * pow10(r.range(-12, 12)); break;
        case 2: v = (double(r.range(0, 9999)) + 0.5) * pow10(-r.range(0, 8)); break;  // ties
        case 3: v = pow10(r.range(-320, 308)); break;
        case 4: {
            // the rounding bounds of d significant digits around a power of ten
            int x = r.range(-6, 12);
            v = pow10(x) * (1.0 - 0.5 * pow10(-(d > 0 ? d : 1)));
            break;
        }
        case 5: v = from_bits(r.next() % 0x0010000000000000u); break;  // subnormal
        case 6: {
            const double special[] = {0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                      1.0, 0.1, 0.5, 9.5, 0.05, 1e-5, 1e22, 1e23};
            v = special[r.below(13)];
            break;
        }
        case 7: v = double(r.range(-1000000, 1000000)) / 1024.0; break;
        case 8: v = from_bits((std::uint64_t(r.range(0x3F0, 0x440)) << 52) | (r.next() >> 12)); break;
        default: v = double(float(from_bits((std::uint64_t(r.range(0x3E0, 0x450)) << 52) | (r.next() >> 12))));
    }
    if (r.below(3) == 0) v = r.below(2) ? std::nextafter(v, 0.0) : std::nextafter(v, 1e308);
    return r.below(2) ? -v : v;
}

// A REAL(4) value that a field of d digits finds hard: G's bounds as single
// precision computes them, ties, powers of ten, subnormals, any bits.
float hard_real4(Rng& r, int d) {
    float v;
    switch (r.below(9)) {
        case 0: {
            std::uint32_t b = std::uint32_t(r.next());
            std::memcpy(&v, &b, sizeof v);
            break;
        }
        case 1: v = float(double(r.range(0, 99999)) * pow10(r.range(-12, 12))); break;
        case 2: v = float((double(r.range(0, 9999)) + 0.5) * pow10(-r.range(0, 6))); break;
        case 3: v = float(pow10(r.range(-45, 38))); break;
        case 4: {
            float x = 1;
            for (int k = r.range(-6, 9); k != 0; k += k > 0 ? -1 : 1) x = k > 0 ? x * 10 : x / 10;
            float t = 1;
            for (int k = 0; k < (d > 0 ? d : 1); ++k) t *= 10;
            v = x * (1 - 0.5f / t);
            break;
        }
        case 5: {
            std::uint32_t b = std::uint32_t(r.next() % 0x00800000u);
            std::memcpy(&v, &b, sizeof v);
            break;
        }
        case 6: {
            const float special[] = {0.0f, 3.4028235e38f, 1.17549435e-38f, 0.1f, 0.5f, 9.5f, 0.95f, 0.9995f, 0.095f, 1e-5f, 1e9f, 1e10f, 1.0f};
            v = special[r.below(13)];
            break;
        }
        case 7: v = float(r.range(-1000000, 1000000)) / 1024.0f; break;
        default: {
            std::uint32_t b = (std::uint32_t(r.range(0x70, 0x98)) << 23) | std::uint32_t(r.next() >> 41);
            std::memcpy(&v, &b, sizeof v);
        }
    }
    if (r.below(3) == 0) v = r.below(2) ? std::nextafter(v, 0.0f) : std::nextafter(v, 3e38f);
    return r.below(2) ? -v : v;
}

// A value of exponent e10 that lies exactly halfway where a field rounds at 10**-p
// (the value times 10**p is n + 1/2), exact in the kind; 0 where there is none.
double exact_tie(Rng& r, int p, int e10, bool single) {
    const double bits = single ? 24 : 53;
    const double lo = std::pow(10.0, e10), hi = 10 * lo;
    // p >= 0: (2j + 1) / 2**(p + 1); p < 0: (2j + 1) * 5**-p * 2**(-p - 1)
    const double unit = p >= 0 ? std::ldexp(1.0, -(p + 1)) : std::pow(5.0, -p) * std::ldexp(1.0, -p - 1);
    const double first = std::ceil((lo / unit - 1) / 2), last = std::floor((hi / unit - 1) / 2) - 1;
    if (!(first <= last) || 2 * last + 1 >= std::ldexp(1.0, int(bits)) / (p >= 0 ? 1 : std::pow(5.0, -p))) return 0;
    const double j = first + std::floor(double(r.next() >> 11) * 0x1p-53 * (last - first + 1));
    const double v = (2 * j + 1) * unit;
    return single ? double(float(v)) == v ? v : 0 : v;
}

struct Case {
    char value_kind;  // R, F (REAL(4)), I, L
    std::string format;
    int print_width;  // 0: the field less trailing blanks
    double real = 0;
    std::int64_t integer = 0;
    bool logical = false;
    // ours
    std::string want;  // "|field|" or "!message"
};

std::string field(const char* p, int n) { return "|" + std::string(p, std::size_t(n)) + "|"; }
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string exp_suffix(int e) { return e < 0 ? "" : "E" + std::to_string(e); }
std::string scale_prefix(int k) { return k == 0 ? "" : std::to_string(k) + "P"; }

Case make_more(const std::string& kind, Rng& r);

Case make(const std::string& kind, Rng& r) {
    Case c;
    static char buf[1 << 14];
    if (kind == "L") {
        int w = r.range(0, 12);
        c.value_kind = 'L';
        c.logical = r.below(2);
        c.format = "(L" + std::to_string(w) + ")";
        int n = w == 0 ? 1 : w;
        edit_l(c.logical, n, buf);
        c.print_width = n;
        c.want = field(buf, n);
        return c;
    }
    if (kind == "I") {
        c.value_kind = 'I';
        int bitsn = r.range(0, 63);
        std::int64_t v = std::int64_t(r.next() >> (63 - bitsn) >> 1);
        if (r.below(2)) v = -v;
        if (r.below(20) == 0) v = 0;
        if (r.below(50) == 0) v = std::numeric_limits<std::int64_t>::min();
        c.integer = v;
        int w = r.below(3) == 0 ? 0 : r.range(1, 24);
        int m = r.below(3) == 0 ? -1 : r.range(0, (w ? w : 22) + (r.below(10) == 0 ? 2 : 0));
        c.format = "(I" + std::to_string(w) + (m >= 0 ? "." + std::to_string(m) : "") + ")";
        if (w > 0 && m > w) {
            c.print_width = w;
            c.want = "!Minimum digits exceeds field width";  // compared up to the first '~'
            return c;
        }
        if (w == 0) {
            int n = edit_i0(v, m, buf);
            c.print_width = 0;
            c.want = "|" + rtrim(std::string(buf, std::size_t(n))) + "|";
        } else {
            edit_i(v, w, m, buf);
            c.print_width = w;
            c.want = field(buf, w);
        }
        return c;
    }
    if (kind == "EN" || kind == "ZERO" || kind == "NEG" || kind == "R4" || kind == "LIST" || kind == "RN")
        return make_more(kind, r);
    c.value_kind = 'R';
    int w, d, e = -1, k = 0;
    if (kind == "F0") {
        w = 0;
        d = r.range(0, 12);
    } else {
        w = r.range(1, 32);
        d = r.range(0, kind == "ES" || kind == "F" ? w : w - 1);
        if (r.below(8) == 0) d = r.range(0, 3);
    }
    if (kind == "E" || kind == "ES" || kind == "G") e = r.below(3) == 0 ? -1 : r.range(0, 4);
    if (kind == "P") k = r.range(-4, 6);
    std::string desc = kind;
    if (kind == "P") desc = r.below(3) == 0 ? "F" : r.below(2) ? "E" : "G";
    if (desc == "E" || desc == "G") {
        if (kind == "E" && r.below(10) == 0) d = 0;  // refused
        if (kind != "P" && r.below(2) == 0 && d == 0) d = 1;
    }
    c.real = hard_real(r, d);
    std::string fd = desc == "F0" ? "F" : desc;
    c.format = "(" + scale_prefix(k) + (k != 0 ? "," : "") + fd + std::to_string(w) + "." + std::to_string(d) +
               exp_suffix(e) + ")";
    bool ok = true;
    int n = w;
    if (desc == "F" || desc == "F0") {
        n = edit_f(c.real, w, d, k, buf);
    } else if (desc == "E") {
        ok = edit_e(c.real, w, d, e, k, buf);
    } else if (desc == "ES") {
        edit_es(c.real, w, d, e, buf);
    } else {
        ok = edit_g(c.real, w, d, e, k, buf);
    }
    c.print_width = w;
    if (!ok)
        c.want = std::string("!") + scale_factor_error;
    else
        c.want = w == 0 ? "|" + rtrim(std::string(buf, std::size_t(n))) + "|" : field(buf, n);
    return c;
}

// One real field through the edit functions, as FormattedWrite edits it: "|field|",
// the field less trailing blanks for zero widths, or "!" and the refusal.
std::string edit_real(char code, double v, int w, int d, int e, int k, Kind kind, Rounding rounding) {
    static char buf[1 << 14];
    int n = w;
    bool ok = true;
    if (w == 0) {
        n = code == 'F' ? edit_f(v, 0, d, k, buf, kind, rounding)
            : code == 'G' ? edit_g0(v, d, e, k, buf, kind, rounding)
                          : edit_e0(v, code, d, e, code == 'E' ? k : 0, buf, kind, rounding);
        ok = n >= 0;
    } else {
        switch (code) {
            case 'F': edit_f(v, w, d, k, buf, kind, rounding); break;
            case 'E': ok = edit_e(v, w, d, e, k, buf, kind, rounding); break;
            case 'S': edit_es(v, w, d, e, buf, kind, rounding); break;
            case 'N': edit_en(v, w, d, e, buf, kind, rounding); break;
            default: ok = edit_g(v, w, d, e, k, buf, kind, rounding);
        }
    }
    if (!ok) return std::string("!") + scale_factor_error;
    return w == 0 ? "|" + rtrim(std::string(buf, std::size_t(n))) + "|" : field(buf, n);
}

std::string descriptor_name(char code) {
    return code == 'S' ? "ES" : code == 'N' ? "EN" : std::string(1, code);
}

Case make_more(const std::string& kind, Rng& r) {
    Case c;
    const bool single = kind == "R4" || ((kind == "LIST" || kind == "RN") && r.below(2));
    const Kind rk = single ? Kind::real4 : Kind::real8;
    c.value_kind = single ? 'F' : 'R';
    if (kind == "LIST") {
        double v = single ? double(hard_real4(r, 9)) : hard_real(r, 17);
        c.real = v;
        c.format = "*";
        char buf[32];
        int n = single ? list_real4_width : list_real_width;
        if (single)
            list_real4(float(v), buf);
        else
            list_real(v, buf);
        c.print_width = n + 1;
        c.want = "| " + std::string(buf, std::size_t(n)) + "|";
        return c;
    }
    char code;
    int w, d, e = -1, k = 0;
    if (kind == "NEG") {
        code = 'F';
        k = -r.range(1, 40);
        d = r.range(0, -k - 1 < 8 ? -k - 1 : 8);  // d + k < 0
        w = r.below(4) == 0 ? 0 : r.range(1, 14);
    } else {
        const char codes[] = {'F', 'E', 'S', 'N', 'G'};
        code = kind == "EN" ? 'N' : codes[r.below(5)];
        if (kind == "ZERO" && code == 'F') code = 'G';
        w = kind == "ZERO" || ((kind == "R4" || kind == "RN") && r.below(4) == 0) ? 0 : r.range(1, 32);
        d = r.range(0, w > 0 ? (code == 'S' || code == 'N' || code == 'F' ? w : w - 1) : 24);
        if (r.below(8) == 0) d = r.range(0, 3);
        if (code == 'G' && w == 0 && r.below(3) == 0) d = -1;  // G0
        if (code != 'F' && r.below(2)) e = r.range(0, 4);
        if (code == 'G' && w == 0 && d < 0) e = -1;
        if (code == 'E' || code == 'G' || code == 'F' || r.below(4) == 0) k = r.below(2) ? 0 : r.range(-4, 6);
        if ((kind == "R4" || kind == "RN") && code == 'F' && r.below(4) == 0) k = -r.range(1, 30);
        if ((code == 'E' || code == 'G') && w > 0 && d == 0 && r.below(2)) d = 1;
    }
    c.real = single ? double(hard_real4(r, d)) : hard_real(r, d);
    if (kind == "RN" && r.below(3) == 0) {
        // an exact tie where the field rounds: its digits after the first, e10 the
        // exponent of the value
        const int e10 = code == 'F' ? r.range(-3, 8) : r.range(-30, 30);
        int kept = code == 'S' ? d + 1 : code == 'N' ? ((e10 % 3) + 3) % 3 + 1 + d : code == 'F' ? e10 + 1 + d + k
                   : (code == 'E' || (code == 'G' && (e10 < -1 || e10 >= d))) ? (k > 0 ? d + 1 : d + k)
                                                                              : d;
        if (code == 'G' && d < 0) kept = single ? 9 : 17;
        const double t = exact_tie(r, kept - 1 - e10, e10, single);
        if (t != 0) c.real = r.below(2) ? -t : t;
    }
    std::string ds = descriptor_name(code) + std::to_string(w);
    if (d >= 0) ds += "." + std::to_string(d) + exp_suffix(e);
    const bool rn = kind == "RN";
    c.format = std::string("(") + (rn ? "RN," : "") + scale_prefix(k) + (k != 0 ? "," : "") + ds + ")";
    c.print_width = w;
    c.want = edit_real(code, c.real, w, d, e, k, rk, rn ? Rounding::nearest : Rounding::processor);
    return c;
}

std::string case_line(const Case& c) {
    char line[200];
    std::string value;
    if (c.value_kind == 'R') {
        value = zeltest::hex(bits_of(c.real));
    } else if (c.value_kind == 'F') {
        float f = float(c.real);
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        value = zeltest::hex(b).substr(8);
    } else if (c.value_kind == 'I') {
        value = std::to_string(c.integer);
    } else {
        value = c.logical ? "T" : "F";
    }
    std::snprintf(line, sizeof line, "%6d %-40s %c %s", c.print_width, c.format.c_str(), c.value_kind, value.c_str());
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    auto run = case_run(argc, argv, 5, "edit_diff cases|check KIND N SEED");
    if (!run) return 2;
    const std::string kind = argv[2];
    const long count = run->count;
    long differ = 0, refused = 0, stale = 0;
    std::map<std::string, long> differ_by;
    auto make_kind = [&](Rng& r) { return make(kind, r); };
    bool whole = each_case(*run, make_kind, case_line, [&](const Case& c, std::string got) {
        if (!got.empty() && got[0] == '!') {
            ++refused;
            got = got.substr(0, got.find('~'));
        }
        if (!got.empty() && got[0] == '?') {
            // The runtime read past its digits, into what an earlier field left there: we
            // write what it writes where that is not zeros.
            ++stale;
            got = got.substr(1, got.find("|~|"));
        }
        if (got != c.want) {
            // by descriptor name: the letters of the format after its scale factor
            std::string name;
            for (char ch : c.format.substr(c.format.find_last_of("P,(") + 1))
                if (std::isalpha(static_cast<unsigned char>(ch)) && (name.empty() || std::isalpha(static_cast<unsigned char>(name.back())))) name += ch;
                else if (!name.empty()) break;
            ++differ_by[name];
            if (++differ <= 20) std::fprintf(stderr, "%s\n  gfortran %s\n  ours     %s\n", case_line(c).c_str(), got.c_str(), c.want.c_str());
        }
    });
    if (!whole) return 1;
    if (run->mode == "check") {
        std::printf("%-3s %ld cases, %ld refused by the runtime, %ld differ", kind.c_str(), count, refused, differ);
        if (stale) std::printf(", %ld where the runtime reads digits past its buffer", stale);
        for (const auto& [name, n] : differ_by) std::printf(" (%s: %ld)", name.c_str(), n);
        std::printf("\n");
    }
    return differ == 0 ? 0 : 1;
}
