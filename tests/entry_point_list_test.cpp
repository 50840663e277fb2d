// The library's outer face: exactly these 33 entry points, listed in entry/entry_points.txt
// (from which the build makes the export list) and reachable in the loaded library.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "library_test.hpp"

namespace {

const std::vector<std::string> entry_points = {
    "userlib_id",
    "set_callback",
    "ST_LECM",
    "ST_LECM99",
    "ST_LECR",
    "ST_SINIUSR",
    "ST_RINIUSER",
    "ST_LECG",
    "ST_LECGUSER",
    "ST_LECSEN",
    "ST_USERWIS",
    "ST_USERWIS_INI",
    "ST_GET_USERBUF_VAR",
    "ENG_SIGEPS",
    "ENG_SIGEPSC",
    "ENG_SIGEPS99",
    "ENG_SIGEPS99C",
    "ENG_GET_LAW_USER_VAR",
    "ENG_GET_LAW_USER_VAR_2",
    "ENG_SET_LAW_USER_VAR",
    "ENG_SET_LAW_USER_VAR_2",
    "ENG_GET_LAWC_USER_VAR",
    "ENG_GET_LAWC_USER_VAR_2",
    "ENG_SET_LAWC_USER_VAR",
    "ENG_SET_LAWC_USER_VAR_2",
    "ENG_FLAW",
    "ENG_FLAWC",
    "ENG_SUSER",
    "ENG_RUSER",
    "ENG_USERINT",
    "ENG_GET_UINTBUF_VAR",
    "ENG_USERWI",
    "ENG_USER_SENS",
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EntryPointList, TheListFileHoldsExactlyThe33EntryPointsOnceEach) {
    ASSERT_EQ(entry_points.size(), 33u);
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
