// The zelhost subcommands.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "mat/run.hpp"
#include "core/session.hpp"

namespace zelhost {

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

}  // namespace zelhost
