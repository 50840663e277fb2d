/*
 * Prints the library's path and identity code, then looks up each expected entry point by symbol,
 * so that a missing one is counted and listed instead of ending the program; any missing makes the
 * result 1.
 */
#include <cstdio>

#include "commands.hpp"

namespace zelhost {

int run_info(const Session& session) {
    std::printf("library        %s\n", session.library().path().c_str());
    std::printf("identity code  %d\n", session.identity_code());
    int missing = 0;
    for (const std::string& name : entry_point_names()) {
        bool found = session.library().symbol(name.c_str()) != nullptr;
        if (!found) ++missing;
        std::printf("  %-24s %s\n", name.c_str(), found ? "found" : "MISSING");
    }
    std::printf("%zu of %zu entry points found\n", entry_point_names().size() - static_cast<std::size_t>(missing),
                entry_point_names().size());
    return missing == 0 ? 0 : 1;
}

}  // namespace zelhost
