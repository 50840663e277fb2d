// The zelhost subcommands.
#pragma once
#include <optional>
#include <string>

#include "zelhost/session.hpp"

namespace zelhost {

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
