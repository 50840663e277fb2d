// Tests that cannot run as they stand on Windows, each with its reason: they are reported
// as skipped. Windows builds link this into every test program through gtest_main. A test
// made platform-aware leaves the table.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

struct Skip {
    const char* test;  // "Suite.Name", or "Suite.*" for a whole suite
    const char* reason;
    bool wine_only = false;
};

constexpr Skip windows_skips[] = {
    {"SensorTest.FileNamesAreBuiltFromRootNumberAndLength",
     "its file numbers 12345 and -1 give names with '*', which Windows does not allow in a file name, so the "
     "call ends the process there (PlatformTest.FileNamesTheSystemRejectsEndTheProcess checks that)"},
    {"FailureReaderTest.OtherModelsReachSilentSlotsAndTouchNothing",
     "its model number 12345 gives names with '*', which Windows does not allow in a file name"},
    {"MaterialLawTest.OtherReaderNumbersReportTheirMissingRoutine",
     "its law number -7 gives names with '*', which Windows does not allow in a file name"},
    {"SensorTest.ANameLongerThan512CharactersIsCutThere",
     "expects Linux's reason \"File name too long\"; Windows says \"No such file or directory\" "
     "(PlatformTest.FileNamesTheSystemRejectsEndTheProcess checks that)"},
    {"ProbeWindowInterfaceTest.EngineWindowRoutineReadsItsInputFileAndTheHostGetsEveryLineOfItsListing",
     "counts /proc/self/fd, which under Wine lists Wine's own descriptors, not the program's", true},
    {"ProbeWindowInterfaceTest.EngineWindowListingTooLargeForMemoryIsRelayedWholeAndRemoved",
     "counts /proc/self/fd, which under Wine lists Wine's own descriptors, not the program's "
     "(PlatformTest.AScratchUnitPastMemoryMovesToATemporaryFileThatGoesAway covers the spill)",
     true},
    {"ZelhostTest.*", "runs zelhost through a POSIX shell command line (cd '...' && ...), which cmd.exe does not take"},
    {"MatTest.*", "runs zelhost through a POSIX shell command line (cd '...' && ...), which cmd.exe does not take"},
};

bool matches(const std::string& pattern, const std::string& name) {
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == name;
}

bool under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class PlatformSkips : public ::testing::EmptyTestEventListener {
    // A skip recorded before the fixture is made keeps it from being made at all.
    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (const Skip& skip : windows_skips)
            if (matches(skip.test, name) && (!skip.wine_only || wine_))
                GTEST_SKIP() << (skip.wine_only ? "not under Wine: " : "not on Windows: ") << skip.reason;
    }
    const bool wine_ = under_wine();
};

bool install() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformSkips);
    return true;
}

}  // namespace

// Referenced by the link (-u) so that the object is taken from its archive.
extern "C" const bool zeltest_platform_skips = install();
