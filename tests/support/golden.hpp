// The lines of a golden file of tests/oracle, read as bytes (fields hold tabs, NUL and
// Latin-1 characters).
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef EDIT_GOLDEN_DIR
#define EDIT_GOLDEN_DIR "tests/oracle"
#endif

namespace zeltest {

inline std::vector<std::string> golden(const char* name) {
    std::ifstream in(std::string(EDIT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing golden file " << name;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    EXPECT_FALSE(lines.empty()) << name;
    return lines;
}

}  // namespace zeltest
