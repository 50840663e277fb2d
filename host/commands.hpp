// The zelhost subcommands.
#pragma once
#include <optional>
#include <string>

#include "mat/options.hpp"
#include "zelhost/session.hpp"

namespace zelhost {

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

}  // namespace zelhost
