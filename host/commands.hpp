// The zelhost subcommands.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "mat/options.hpp"
#include "zelhost/session.hpp"

namespace zelhost {

// The exit code of a command line zelhost cannot run (no subcommand, unknown option).
constexpr int usage_exit_code = 64;

// The table of user-filled slots that the library's build writes beside it.
constexpr const char* user_slot_table_name = "zeluser-slots.txt";
// The slots it names, or nothing when the library has no such table.
std::optional<std::vector<std::string>> user_filled_slots(const std::string& library_path);

struct CommonOptions {
    std::string library;
    std::optional<int> expected_id;
};

struct DemoOptions {
    std::string run_dir = "zelhost-demo";
};


int run_info(const Session& session);
int run_demo(const Session& session, const DemoOptions& options);
int run_mat(const Session& session, const MatOptions& options);
int run_mat_tests(const MatOptions& options);
// `mat` with --report: the run in a process of its own, then its HTML report.
int run_mat_report(const MatOptions& options);
int run_mat_check(const Session& session, const MatOptions& options);
// The law's input lines of --si or --si-file; "" with `error` set when there are none.
std::string si_from_options(const MatOptions& options, std::string& error);
// A word of a command line for std::system, quoted for the platform's shell.
std::string quoted(const std::string& text);

}  // namespace zelhost
