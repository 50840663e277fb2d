/*
 * Reports on an open session: the library's path and identity code, the user routines listed in a
 * table file in the library's folder, and which entry points it exports. run_info prints these in
 * order and derives its exit code from missing entry points alone, so an absent table or a spring
 * warning never turns into a failure.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/commands.hpp"
#include "core/exit_codes.hpp"

namespace zelhost {

// No table and an empty table are different answers: nullopt when the file cannot be opened, an
// empty vector when it holds only blank lines and lines starting with '#'.
std::optional<std::vector<std::string>> user_filled_slots(const std::string& library_path) {
    std::ifstream table(std::filesystem::path(library_path).parent_path() / user_slot_table_name);
    if (!table) return std::nullopt;
    std::vector<std::string> slots;
    for (std::string line; std::getline(table, line);) {
        // A table with CRLF line ends can keep its '\r' after getline; left on, it would make
        // RINIUSR4 nine characters long and the spring warning's size test would miss it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') slots.push_back(line);
    }
    return slots;
}

namespace {

// The library exports nothing that tells its user routines apart; its build writes the
// table beside it.
void print_user_slots(const std::string& library_path) {
    auto slots = user_filled_slots(library_path);
    if (!slots) {
        std::printf("user routines  not known: no %s beside the library\n", user_slot_table_name);
    } else if (slots->empty()) {
        std::printf("user routines  none: every slot holds its default or a sample\n");
    } else {
        std::printf("user routines ");
        for (const std::string& name : *slots) std::printf(" %s", name.c_str());
        std::printf("\n");
        // Spring types 37..42 (RINIUSR4..9) are initialised by the starter; the engine
        // runs no routine for them, so a run would leave their springs without force.
        for (const std::string& name : *slots)
            if (name.size() == 8 && name.compare(0, 7, "RINIUSR") == 0 && name[7] >= '4' && name[7] <= '9') {
                // RINIUSR4 gives 4 + 33 = 37, RINIUSR9 gives 42.
                const int type = name[7] - '0' + 33;
                std::printf("warning        spring type %d: %s initialises it, yet ENG_RUSER calls no routine for it; "
                            "its springs would have no force\n",
                            type, name.c_str());
            }
    }
}

}  // namespace

int run_info(const Session& session) {
    std::printf("library        %s\n", session.library().path().c_str());
    std::printf("identity code  %d\n", session.identity_code());
    print_user_slots(session.library().path());
    int missing = 0;
    for (const std::string& name : entry_point_names()) {
        bool found = session.library().symbol(name.c_str()) != nullptr;
        if (!found) ++missing;
        std::printf("  %-24s %s\n", name.c_str(), found ? "found" : "MISSING");
    }
    std::printf("%zu of %zu entry points found\n", entry_point_names().size() - static_cast<std::size_t>(missing),
                entry_point_names().size());
    return missing == 0 ? exit_passed : exit_library_failed;
}

}  // namespace zelhost
