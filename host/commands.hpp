// The zelhost subcommands.
#pragma once
#include <optional>
#include <string>
#include <vector>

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

struct MatOptions {
    int law = 29;
    std::string si_text;
    std::string si_file;
    std::string path = "uniaxial";
    int steps = 100;
    double increment = 1e-5;
    double timestep = 1e-6;
    double density = 7.8e-9;
    std::string csv = "mat.csv";
    std::string svg = "mat.svg";
    std::string plot = "xx:xx";
    std::string run_dir = "zelhost-mat";
};

int run_info(const Session& session);
int run_demo(const Session& session, const DemoOptions& options);
int run_mat(const Session& session, const MatOptions& options);

}  // namespace zelhost
