// The Newton iteration of the driver's mixed control: the unknowns (the strain increments
// of a law's stress components, the motion increments of a spring's force components)
// are found so that what the routine returns meets its targets. The routines give no
// tangent: a forward-difference Jacobian, one more call per unknown and iteration.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mat/driving.hpp"

namespace zelhost::mat {

// Solves a x = b in place by Gaussian elimination with partial pivoting; false if singular.
bool solve(std::vector<std::vector<double>> a, std::vector<double>& b);

struct NewtonOutcome {
    enum What { converged, call_failed, no_response, no_convergence } what = converged;
    double residual = 0;   // the largest, at the last iteration
    std::size_t worst = 0;  // its unknown
};

// `evaluate(x, iteration, answers)` calls the routine with the unknowns `x` from the
// step's start and puts what it returned, one value per unknown, into `answers`; false if
// the call failed. On `converged` the routine's state is that of the `x` found.
// `refuse_no_response`: a Jacobian of zeros at the first iteration ends with
// `no_response` rather than being tried. `scale` sizes the difference steps.
template <class Evaluate>
NewtonOutcome newton(const NewtonSettings& settings, double scale, const std::vector<double>& target,
                     std::vector<double>& x, bool refuse_no_response, Evaluate&& evaluate) {
    NewtonOutcome out;
    const std::size_t m = x.size();
    std::vector<double> answers(m), moved(m), r(m), probe(m), dx(m);
    std::vector<std::vector<double>> jacobian(m, std::vector<double>(m));
    for (int iteration = 0; iteration < settings.iterations; ++iteration) {
        if (!evaluate(x, iteration, answers)) return out.what = NewtonOutcome::call_failed, out;
        double size = 1;
        out.residual = 0;
        for (std::size_t i = 0; i < m; ++i) {
            r[i] = answers[i] - target[i];
            size = std::max({size, std::fabs(answers[i]), std::fabs(target[i])});
            if (std::fabs(r[i]) >= out.residual) out.residual = std::fabs(r[i]), out.worst = i;
        }
        if (out.residual <= settings.tolerance * size) return out;
        for (std::size_t j = 0; j < m; ++j) {
            std::copy(x.begin(), x.end(), probe.begin());
            const double h = 1e-7 * std::max(scale, std::fabs(x[j]));
            probe[j] += h;
            if (!evaluate(probe, iteration, moved)) return out.what = NewtonOutcome::call_failed, out;
            for (std::size_t i = 0; i < m; ++i) jacobian[i][j] = (moved[i] - answers[i]) / h;
        }
        bool all_zero = true;
        for (const auto& row : jacobian)
            for (double v : row) all_zero = all_zero && v == 0;
        if (all_zero && iteration == 0 && refuse_no_response) return out.what = NewtonOutcome::no_response, out;
        std::copy(r.begin(), r.end(), dx.begin());
        if (!solve(jacobian, dx)) break;
        for (std::size_t i = 0; i < m; ++i) x[i] -= dx[i];
    }
    out.what = NewtonOutcome::no_convergence;
    return out;
}

}  // namespace zelhost::mat
