/*
 * Reduces a dense system to upper triangular form, then substitutes back, so that b ends as the
 * solution.
 */
#include "mat/newton.hpp"

namespace zelhost::mat {

bool solve(std::vector<std::vector<double>> a, std::vector<double>& b) {
    std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The pivot is the column's largest entry, so zero means the column has nothing to divide
        // by; b may already be altered.
        if (a[pivot][col] == 0 || !std::isfinite(a[pivot][col])) return false;
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (std::size_t r = col + 1; r < n; ++r) {
            double f = a[r][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k) a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    // The test precedes the decrement, so the unsigned index stops after row 0.
    for (std::size_t r = n; r-- > 0;) {
        for (std::size_t k = r + 1; k < n; ++k) b[r] -= a[r][k] * b[k];
        b[r] /= a[r][r];
    }
    return true;
}

}  // namespace zelhost::mat
