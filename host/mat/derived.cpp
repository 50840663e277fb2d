/*
 * Computes scalar measures of stress and strain from a run's tensor columns, on demand and row by
 * row. The column names decide which measures a run offers, and that same list gates the
 * computation, so a name is evaluated only when its six source columns exist. Each row is gathered
 * into two six-component arrays, from which the requested measure is worked out; principal
 * stresses go through an iterative eigenvalue solver. Nothing is cached or written back to the
 * run.
 */
#include "mat/derived.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "mat/driving.hpp"

namespace zelhost::mat {
namespace {

const char* const stress_names[] = {"p", "q", "von_mises", "sig_1", "sig_2", "sig_3"};
const char* const strain_names[] = {"eps_vol", "eps_norm", "eps_eq"};

bool has_all(const std::vector<std::string>& columns, const char* prefix) {
    for (const char* c : component_names)
        if (std::find(columns.begin(), columns.end(), prefix + std::string(c)) == columns.end()) return false;
    return true;
}

using Tensor = std::array<double, 6>;  // xx yy zz xy yz zx

// The eigenvalues of a symmetric tensor, largest first, by Jacobi rotations: accurate to
// rounding also where two are nearly equal (uniaxial stress), where the closed-form cubic
// solution loses half the digits.
std::array<double, 3> principal(const Tensor& s) {
    double a[3][3] = {{s[0], s[3], s[5]}, {s[3], s[1], s[4]}, {s[5], s[4], s[2]}};
    // The sweep limit bounds the loop; a diagonal tensor leaves at once, and each rotation below
    // keeps the eigenvalues unchanged.
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[1][2] * a[1][2] + a[0][2] * a[0][2];
        if (off == 0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller root of t² + 2·theta·t − 1 = 0, so the rotation is at most 45
                // degrees. Pure shear xy = 1 gives theta 0, t 1, and the diagonal becomes -1, 1,
                // 0.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (int k = 0; k < 3; ++k) {  // columns p and q
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - sn * kq;
                    a[k][q] = sn * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {  // rows p and q
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - sn * qk;
                    a[q][k] = sn * pk + c * qk;
                }
                // Rounding may leave a tiny remainder here; an exact zero lets the tests against 0
                // above succeed.
                a[p][q] = a[q][p] = 0;
            }
    }
    std::array<double, 3> e = {a[0][0], a[1][1], a[2][2]};
    std::sort(e.begin(), e.end(), std::greater<double>());
    return e;
}

// Stress 300 along x alone gives p = -100, j2 = 30000 and q = 300. A name not matched here falls
// through to eps_eq, so callers must check it first.
double value_of(const std::string& name, const Tensor& s, const Tensor& e) {
    if (name == "p") return -(s[0] + s[1] + s[2]) / 3;
    if (name == "q" || name == "von_mises") {
        const double m = (s[0] + s[1] + s[2]) / 3;
        const double j2 = ((s[0] - m) * (s[0] - m) + (s[1] - m) * (s[1] - m) + (s[2] - m) * (s[2] - m)) / 2 +
                          s[3] * s[3] + s[4] * s[4] + s[5] * s[5];
        return std::sqrt(3 * j2);
    }
    if (name == "sig_1") return principal(s)[0];
    if (name == "sig_2") return principal(s)[1];
    if (name == "sig_3") return principal(s)[2];
    const double tr = e[0] + e[1] + e[2];
    if (name == "eps_vol") return tr;
    // Shear is taken as tensor components, not engineering angles: each stands twice in the full
    // tensor, hence the factor 2 below.
    const double shear = e[3] * e[3] + e[4] * e[4] + e[5] * e[5];
    if (name == "eps_norm") return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + 2 * shear);
    const double m = tr / 3;  // eps_eq
    const double dev = (e[0] - m) * (e[0] - m) + (e[1] - m) * (e[1] - m) + (e[2] - m) * (e[2] - m) + 2 * shear;
    return std::sqrt(2 * dev / 3);
}

}  // namespace

std::vector<std::string> derived_names(const std::vector<std::string>& columns) {
    std::vector<std::string> names;
    if (has_all(columns, "sig_"))
        for (const char* n : stress_names) names.push_back(n);
    if (has_all(columns, "eps_"))
        for (const char* n : strain_names) names.push_back(n);
    // A run's own column of the same name wins.
    std::erase_if(names, [&](const std::string& n) { return std::find(columns.begin(), columns.end(), n) != columns.end(); });
    return names;
}

std::vector<std::string> with_derived(const std::vector<std::string>& columns) {
    // Derived names go after the run's own, whose positions stay the same.
    std::vector<std::string> all = columns;
    for (const std::string& n : derived_names(columns)) all.push_back(n);
    return all;
}

// Also false for a name the run has as its own column; `values` is then left untouched.
bool derived_column(const RunResult& result, const std::string& name, std::vector<double>& values) {
    const std::vector<std::string> names = derived_names(result.columns);
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    int sig[6], eps[6];
    for (int c = 0; c < 6; ++c) {
        sig[c] = result.column_index(std::string("sig_") + component_names[c]);
        eps[c] = result.column_index(std::string("eps_") + component_names[c]);
    }
    values.clear();
    for (std::size_t r = 0; r < result.rows(); ++r) {
        // Missing components stay zero, which cannot affect the result: `name` is offered only if
        // its own six columns exist.
        Tensor s{}, e{};
        for (int c = 0; c < 6; ++c) {
            if (sig[c] >= 0) s[static_cast<std::size_t>(c)] = result.row(r)[sig[c]];
            if (eps[c] >= 0) e[static_cast<std::size_t>(c)] = result.row(r)[eps[c]];
        }
        values.push_back(value_of(name, s, e));
    }
    return true;
}

}  // namespace zelhost::mat
