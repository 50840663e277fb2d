// Columns computed from a row's stresses and strains, for plots and checks: they are not
// written into the CSV, which holds what the run measured.
#pragma once
#include <string>
#include <vector>

namespace zelhost::mat {

struct RunResult;

// The derived columns a run with these columns has: with all six sig_ columns p (the
// pressure, -trace/3), q and von_mises (both sqrt(3 J2)), sig_1 >= sig_2 >= sig_3 (the
// principal stresses); with all six eps_ columns eps_vol (the trace), eps_norm (the
// Euclidean norm of the tensor, shear counted twice) and eps_eq (the equivalent strain
// sqrt(2/3 e:e) of its deviator). None for other runs.
std::vector<std::string> derived_names(const std::vector<std::string>& columns);
// `columns` followed by its derived names: what plots, checks and expressions may name.
std::vector<std::string> with_derived(const std::vector<std::string>& columns);
// Derived column `name` of every row of `result`; false if it is none.
bool derived_column(const RunResult& result, const std::string& name, std::vector<double>& values);

}  // namespace zelhost::mat
