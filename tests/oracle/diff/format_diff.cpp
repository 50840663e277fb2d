// The C++ side of the differential run of format strings against gfortran (run.sh):
// random formats of repeat counts (some past 32 bits), nested groups, quoted strings, nX,
// T, TL, TR, /, :, kP (also run into a repeat count or nX, or before an F field with
// d + k < 0, after which the runtime rounds the statement's reals itself) and the data
// descriptors, zero widths, EN, G0 included, with random items (REAL(8) or REAL(4) reals,
// also next to powers of ten and subnormal), written by
// zeluser::FormattedWrite from the format string and again with one builder call per
// step, each compared with what ../format_out.f90 writes for the same case. Where the
// runtime leaves bytes of a record unset (a T or X move past what its pending blanks
// cover), any byte there matches our blank.
//
//   format_diff cases N SEED                     the cases, for format_out
//   format_diff check N SEED < FORMAT_OUT_OUTPUT   the same cases against its output
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/io/format.hpp"
#include "frame/io/output.hpp"
#include "frame/io/units.hpp"
#include "zeluser/io.hpp"
#include "tests/oracle/diff/cases.hpp"
#include "tests/support/bits.hpp"

namespace {

std::string num(int n) { return std::to_string(n); }

// One data descriptor for items of type t.
std::string descriptor(Rng& r, char t) {
    switch (t) {
        case 'R':
        case 'F': {
            int kind = r.below(6);
            int d = kind == 0 || kind == 2 || kind == 4 ? r.range(0, 6) : r.range(3, 6);
            std::string e = r.below(2) ? "E" + num(r.range(1, 3)) : "";
            if (kind == 0) return "F" + num(r.below(4) == 0 ? 0 : r.range(d + 2, d + 12)) + "." + num(d);
            int w = r.below(5) == 0 ? 0 : r.range(d + 4, d + 14);
            if (kind == 1) return "E" + num(w) + "." + num(d) + e;
            if (kind == 2) return "ES" + num(w) + "." + num(d) + e;
            if (kind == 4) {
                // many digits, where the runtime's own rounding (after an F or G field
                // with d + k < 0) and its usual digits part
                if (r.below(3) == 0) d = r.range(7, 24);
                return "EN" + num(w == 0 ? 0 : w + (d > 6 ? d - 6 : 0)) + "." + num(d) + e;
            }
            if (kind == 5 && r.below(3) == 0) return "G0";
            return "G" + num(w) + "." + num(d) + e;
        }
        case 'I': {
            int k = r.below(4);
            if (k == 0) return "I0" + (r.below(2) ? "." + num(r.range(0, 4)) : std::string());
            if (k == 3) return "G" + num(r.range(1, 10)) + "." + num(r.range(1, 3));
            int w = r.range(1, 12);
            return "I" + num(w) + (r.below(2) ? "." + num(r.range(0, w)) : std::string());
        }
        case 'C': {
            int k = r.below(4);
            if (k == 0) return "G" + num(r.range(1, 8)) + "." + num(r.range(1, 3));
            return k == 1 ? "A" : "A" + num(r.range(1, 8));
        }
        default: {
            int k = r.below(3);
            if (k == 0) return "L";
            if (k == 1) return "G" + num(r.range(1, 6)) + "." + num(r.range(1, 3));
            return "L" + num(r.range(0, 5));
        }
    }
}

std::string quoted(Rng& r) {
    const char q = r.below(2) ? '\'' : '"';
    const char* alphabet = "ab x=:,()'\"/";
    std::string s(1, q);
    for (int n = r.below(6); n > 0; --n) {
        char c = alphabet[r.below(12)];
        s += c;
        if (c == q) s += c;  // doubled
    }
    return s + q;
}

std::string blank(Rng& r) { return r.below(6) == 0 ? " " : ""; }

// A list of elements with at least one data descriptor.
std::string elements(Rng& r, char t, int depth) {
    std::vector<std::string> parts;
    int n = r.range(1, 5);
    int data_at = r.below(n);
    for (int k = 0; k < n; ++k) {
        std::string e;
        int kind = k == data_at ? 0 : r.below(depth < 2 ? 8 : 7);
        const bool real = t == 'R' || t == 'F';
        switch (kind) {
            case 0:
            case 1: e = (r.below(3) == 0 ? num(r.range(1, 4)) : "") + descriptor(r, t); break;
            case 2: e = quoted(r); break;
            case 3: {
                // nX, TRn, TLn, Tn
                const char* tabs[] = {"X", "TR", "TL", "T"};
                int which = r.below(4);
                e = which == 0 ? num(r.range(1, 4)) + "X" : tabs[which] + num(r.range(1, 12));
                break;
            }
            case 4: e = r.below(3) == 0 ? num(r.range(1, 2)) + "/" : "/"; break;
            case 5:
                if (!real) {
                    e = ":";
                } else if (k + 1 < n && r.below(2)) {
                    // a scale factor run into the repeat count or the nX that follows
                    int next = r.below(3);
                    e = num(r.range(-3, 3)) + "P" + blank(r) +
                        (next == 0 ? num(r.range(1, 3)) + descriptor(r, t) : next == 1 ? num(r.range(1, 3)) + "X" : num(r.range(1, 2)) + "(" + descriptor(r, t) + ")");
                } else {
                    e = num(r.range(-1, 2)) + "P";
                }
                break;
            case 6: e = r.below(4) == 0 ? "4294967297" + descriptor(r, t) : ":"; break;
            default: e = (r.below(2) ? num(r.range(1, 3)) : "") + "(" + elements(r, t, depth + 1) + ")"; break;
        }
        parts.push_back(e);
    }
    std::string s;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) s += blank(r) + "," + blank(r);
        s += parts[k];
    }
    return s;
}

double real_item(Rng& r) {
    double v;
    switch (r.below(7)) {
        case 0: {
            std::uint64_t b = r.next();
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v)) v = 1.0;
            break;
        }
        case 1: v = double(r.range(-99999, 99999)) * std::pow(10.0, r.range(-8, 8)); break;
        case 2: v = (double(r.range(0, 999)) + 0.5) / 100.0; break;
        case 3: v = std::pow(10.0, r.range(-20, 20)); break;
        case 4: {
            // next to where the runtime's EN guesses the exponent x one off: where
            // v * 10**-x is 1 in its arithmetic (10**n by repeated multiplication, 10**-n
            // as 1 over that)
            const int x = r.range(-307, 308);
            double p = 1;
            for (int k = 0; k < (x >= 0 ? x : -x); ++k) p *= 10;
            v = x >= 0 ? 1 / (1 / p) : 1 / p;
            for (int k = r.range(-2, 2); k != 0; k += k > 0 ? -1 : 1) v = std::nextafter(v, k > 0 ? 1e308 : 0.0);
            if (r.below(2)) v = -v;
            break;
        }
        case 5: {
            std::uint64_t b = r.next() % 0x0010000000000000u;  // subnormal
            std::memcpy(&v, &b, sizeof v);
            break;
        }
        default: v = double(r.range(-1000000, 1000000)) / 64.0;
    }
    return v;
}

std::string hex(double x) { return zeltest::hex(zeltest::bits_of(x)); }

struct Case {
    std::string types, format;
    std::vector<std::string> items;
    std::string line() const {
        std::string s = types + "|" + format;
        for (const std::string& i : items) s += "|" + i;
        return s;
    }
};

Case make(Rng& r) {
    Case c;
    const char t = "RICLF"[r.below(5)];
    std::string lead;
    if ((t == 'R' || t == 'F') && r.below(6) == 0) {
        // An F field with d + k < 0 first: the runtime rounds the rest of the statement
        // itself.
        const int k = r.range(1, 4), d = r.range(0, k - 1);
        lead = "-" + num(k) + "PF" + num(r.range(0, 8)) + "." + num(d) + "," + (r.below(2) ? "0P," : "");
        if (r.below(2)) {
            const int en = r.range(12, 24);
            lead += "EN" + num(r.below(4) == 0 ? 0 : en + r.range(6, 10)) + "." + num(en) + ",";
        }
    }
    c.format = "(" + blank(r) + lead + elements(r, t, 0) + blank(r) + ")";
    int n = r.below(9);
    c.types.assign(std::size_t(n), t);
    for (int k = 0; k < n; ++k) {
        switch (t) {
            case 'R': c.items.push_back(hex(real_item(r))); break;
            case 'F': {
                float f = float(real_item(r));
                std::uint32_t b;
                std::memcpy(&b, &f, sizeof b);
                c.items.push_back(zeltest::hex(b).substr(8));
                break;
            }
            case 'I': {
                int bits = r.below(3) == 0 ? r.range(0, 62) : r.range(0, 20);
                std::int64_t v = std::int64_t(r.next() >> (63 - bits) >> 1);
                c.items.push_back(std::to_string(r.below(2) ? -v : v));
                break;
            }
            case 'C': {
                std::string s;
                for (int m = r.below(7); m > 0; --m) s += "abc xyz"[r.below(7)];
                while (!s.empty() && s.back() == ' ') s.pop_back();  // the oracle trims
                c.items.push_back(s);
                break;
            }
            default: c.items.push_back(r.below(2) ? "T" : "F");
        }
    }
    return c;
}

float f_item(const std::string& v) {
    std::uint32_t b = std::uint32_t(std::stoul(v, nullptr, 16));
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
double r_item(const std::string& v) {
    std::uint64_t b = std::stoull(v, nullptr, 16);
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The items streamed into a FormattedWrite made with the format string.
void by_format(const Case& c) {
    zeluser::FormattedWrite w(31, c.format);
    for (std::size_t k = 0; k < c.types.size(); ++k) {
        const std::string& v = c.items[k];
        switch (c.types[k]) {
            case 'R': w << r_item(v); break;
            case 'F': w << f_item(v); break;
            case 'I': w << std::int64_t(std::stoll(v)); break;
            case 'L': w << (v == "T"); break;
            default: w << std::string_view(v);
        }
    }
}

// The same WRITE as one builder call per step of the format, the steps as the runtime
// takes them (zeluser::format walks the format string).
void by_builder(const Case& c) {
    namespace fmt = zeluser::format;
    zeluser::FormattedWrite w(31);
    zeluser::format::Cursor cur;
    int depth = 0;
    fmt::check(c.format, depth);
    fmt::start(cur, c.format, depth);
    std::size_t item = 0;
    for (;;) {
        fmt::Step s = fmt::next(cur);
        if (s.op == fmt::Op::end) {
            if (item == c.types.size()) break;
            w.slash();
            fmt::revert(cur);
            continue;
        }
        if (s.op == fmt::Op::colon && item == c.types.size()) break;
        switch (s.op) {
            case fmt::Op::text: {
                std::string t;
                for (std::size_t k = 0; k < s.text.size(); ++k) {
                    t += s.text[k];
                    if (s.text[k] == s.quote) ++k;
                }
                w.a(t);
                break;
            }
            case fmt::Op::blanks: w.x(s.n); break;
            case fmt::Op::record_end:
                for (int k = 0; k < s.n; ++k) w.slash();
                break;
            case fmt::Op::scale: w.p(s.n); break;
            case fmt::Op::tab:
                if (s.code == 'T') w.t(s.n);
                else if (s.code == 'L') w.tl(s.n);
                else w.tr(s.n);
                break;
            case fmt::Op::data: {
                if (item == c.types.size()) goto done;
                const std::string& v = c.items[item];
                const char t = c.types[item++];
                if (t == 'I') {
                    if (s.code == 'G') w.i(std::stoll(v), s.w);
                    else w.i(std::stoll(v), s.w, s.d);
                } else if (t == 'L') {
                    w.l(v == "T", s.w < 0 ? 1 : s.w);
                } else if (t == 'C') {
                    if ((s.code == 'A' || s.code == 'G') && s.w > 0) w.a(v, s.w);
                    else w.a(v);
                } else {
                    auto edit = [&](auto x) {
                        switch (s.code) {
                            case 'F': w.f(x, s.w, s.d); break;
                            case 'E': w.e(x, s.w, s.d, s.e); break;
                            case 'S': w.es(x, s.w, s.d, s.e); break;
                            case 'N': w.en(x, s.w, s.d, s.e); break;
                            default: w.g(x, s.w, s.d, s.e);
                        }
                    };
                    if (t == 'F') edit(f_item(v));
                    else edit(r_item(v));
                }
                break;
            }
            default: break;
        }
    }
done:
    fmt::finish(cur);
}

// What one way of writing leaves in the file, as "N:rec|rec".
std::string ours(const Case& c, void (*write)(const Case&)) {
    const char* file = "format_diff.out";
    std::remove(file);
    zeluser::io::open_file(31, file, zeluser::io::Access::read_write);
    write(c);
    zeluser::io::close_unit(31);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str(), out;
    int records = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++records;
            if (k + 1 < text.size()) out += '|';
        } else {
            out += text[k];
        }
    }
    return std::to_string(records) + ":" + out;
}

// gfortran's line against ours: equal, or equal but for bytes the runtime left unset in
// a record (a T or X move past what its pending blanks cover), where we write blanks.
// Those bytes hold whatever its buffer held before, digits of an earlier record, a "|" of
// this program's, or a line end that splits the record in two, so they may be anything;
// the format must move, ours must be blanks there, and each record more must come from a
// "|" among them. Such lines are counted apart.
bool same(const std::string& got, const std::string& want, bool& unset) {
    if (got == want) return true;
    const std::size_t at = want.find("=>");
    if (got.compare(0, at + 2, want, 0, at + 2) != 0) return false;
    const std::string format = want.substr(want.find('|') + 1);
    if (format.substr(0, format.find('|')).find_first_of("TX") == std::string::npos) return false;
    const std::size_t got_colon = got.find(':', at), want_colon = want.find(':', at);
    if (got_colon == std::string::npos || want_colon == std::string::npos) return false;
    const long got_records = std::atol(got.c_str() + at + 2), want_records = std::atol(want.c_str() + at + 2);
    const std::string g = got.substr(got_colon + 1), o = want.substr(want_colon + 1);
    if (g.size() != o.size()) return false;
    long split = 0;  // "|" among the unset bytes: line ends, or that byte
    for (std::size_t k = 0; k < g.size(); ++k) {
        if (g[k] == o[k]) continue;
        if (o[k] != ' ') return false;
        if (g[k] == '|') ++split;
    }
    if (got_records < want_records || got_records > want_records + split) return false;
    unset = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    auto run = case_run(argc, argv, 4, "format_diff cases|check N SEED");
    if (!run) return 2;
    long differ = 0, differ_builder = 0, unset = 0;
    bool whole = each_case(*run, make, [](const Case& c) { return c.line(); }, [&](const Case& c, const std::string& got) {
        // Refusals are the format string's; the builder calls have no format to refuse.
        if (got.find("=>!") != std::string::npos) return;
        bool left_unset = false;
        std::string want = c.line() + "=>" + ours(c, by_format);
        if (!same(got, want, left_unset) && ++differ <= 20)
            std::fprintf(stderr, "gfortran %s\nours     %s\n", got.c_str(), want.c_str());
        std::string built = c.line() + "=>" + ours(c, by_builder);
        if (!same(got, built, left_unset) && ++differ_builder <= 20)
            std::fprintf(stderr, "gfortran %s\nbuilder  %s\n", got.c_str(), built.c_str());
        if (left_unset) ++unset;
    });
    if (!whole) return 1;
    const long count = run->count;
    if (run->mode == "check")
        std::printf("format strings: %ld cases, %ld differ; builder calls: %ld differ; %ld with bytes the runtime left unset\n",
                    count, differ, differ_builder, unset);
    return differ == 0 && differ_builder == 0 ? 0 : 1;
}
