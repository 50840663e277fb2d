// The library's outer face: the 33 entry points of zeluser/entry_list.def, from which the
// build writes the export list (checked against the real symbol table by export_table)
// and the host takes its names, each reachable in the loaded library.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "library_test.hpp"
#include "core/session.hpp"

namespace {

const std::vector<std::string>& entry_points = zelhost::entry_point_names();

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EntryPointList, TheListFileHoldsExactlyThe33EntryPointsOnceEach) {
    ASSERT_EQ(entry_points.size(), 33u);
    std::vector<std::string> unique = sorted(entry_points);
    EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end());
    std::ifstream in(ZELUSER_ENTRY_POINTS_FILE, std::ios::binary);
    ASSERT_TRUE(in) << ZELUSER_ENTRY_POINTS_FILE;
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);) listed.push_back(line);
    EXPECT_EQ(sorted(listed), sorted(entry_points));
}

using EntryPointTest = zeltest::LibraryTest;

TEST_F(EntryPointTest, EveryEntryPointIsReachableInTheLoadedLibrary) {
    for (const std::string& name : entry_points)
        EXPECT_NE(zeltest::load_library(library_path()).entry<void()>(name.c_str()), nullptr) << name;
}

}  // namespace
