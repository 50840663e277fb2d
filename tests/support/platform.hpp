// Skips written in the test they skip, with the reason the report shows:
//   SKIP_ON_WINDOWS("why it cannot run there");  // any Windows build
//   SKIP_UNDER_WINE("why");                       // only when the Windows build runs under Wine
// Placed first in a test body (or in a fixture's SetUp, for a whole suite).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

constexpr bool on_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// True when a Windows program runs under Wine.
bool under_wine();

// Sets an environment variable of this process, and of the programs it starts; null
// removes it. False when it could not.
bool set_environment(const char* name, const char* value);

// Points the temporary folder of the process, where the system takes it from, at another
// one while the object lives; the folder is made, and removed at the end.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& path);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::vector<std::pair<bool, std::string>> saved_;  // each variable's value before, if it had one
};

}  // namespace zeltest

#define SKIP_ON_WINDOWS(reason) \
    if (::zeltest::on_windows()) GTEST_SKIP() << "not on Windows: " << (reason)
#define SKIP_UNDER_WINE(reason) \
    if (::zeltest::under_wine()) GTEST_SKIP() << "not under Wine: " << (reason)
