// The mat subcommands as the command line calls them, and what they share with it.
#pragma once
#include <string>

#include "mat/options.hpp"
#include "core/exit_codes.hpp"
#include "core/session.hpp"

namespace zelhost {

int run_mat(const Session& session, const MatOptions& options);
int run_mat_tests(const MatOptions& options);
// `mat` with --report: the run in a process of its own, then its HTML report.
int run_mat_report(const MatOptions& options);
int run_mat_check(const Session& session, const MatOptions& options);
// The law's input lines of --si or --si-file; "" with `error` set when there are none.
std::string si_from_options(const MatOptions& options, std::string& error);

}  // namespace zelhost
