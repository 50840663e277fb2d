// Skips written in the test they skip, with the reason the report shows:
//   SKIP_ON_WINDOWS("why it cannot run there");  // any Windows build
//   SKIP_UNDER_WINE("why");                       // only when the Windows build runs under Wine
// Placed first in a test body (or in a fixture's SetUp, for a whole suite).
#pragma once
#include <gtest/gtest.h>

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

}  // namespace zeltest

#define SKIP_ON_WINDOWS(reason) \
    if (::zeltest::on_windows()) GTEST_SKIP() << "not on Windows: " << (reason)
#define SKIP_UNDER_WINE(reason) \
    if (::zeltest::under_wine()) GTEST_SKIP() << "not under Wine: " << (reason)
