// Many processes at once: eight host processes load the library in one working directory
// and make starter calls (each under its own root name) and engine calls with scratch
// relays, one of them spilling to a temporary file. Each process checks its own values
// and lines (support/process_driver.cpp); here the test checks that all of them ended
// well, that every SI and SO file holds what its own process wrote, and that nothing is
// left in the temporary directory. Where the system allows it (root, mount namespaces),
// the processes get a private, empty /tmp, so that the last check is exact.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "library_test.hpp"

namespace {

using zelhost::file_exists;
using zelhost::read_file;

constexpr int process_count = 8;
constexpr int rounds = 40;

std::set<std::string> temporary_files() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("tmpf", 0) == 0) names.insert(name);  // what tmpfile() names, where it names anything
    }
    return names;
}

class ProcessTest : public zeltest::LibraryTest {};

TEST_F(ProcessTest, EightProcessesInOneDirectoryKeepTheirFilesApartAndLeaveNothingBehind) {
    // The driver and the library are copied into the working directory and named from
    // there: a private /tmp hides everything under the old one, the build folder of a
    // clone under /tmp included, while the working directory stays reachable.
    namespace fs = std::filesystem;
    fs::copy_file(ZELUSER_PROCESS_DRIVER, "process_driver");
    fs::copy_file(ZELUSER_PROBE_LIBRARY, "libzeluser_win64.dll");
    std::string script = "#!/bin/sh\n";
    for (int i = 1; i <= process_count; ++i) {
        const std::string n = std::to_string(i);
        script += "( ./process_driver ./libzeluser_win64.dll root" + n + " " + n + " " + std::to_string(rounds) +
                  " >out" + n + " 2>err" + n + "; echo $? >rc" + n + " ) &\n";
    }
    script += "wait\nls -A /tmp >tmp_left\n";
    zelhost::write_file("run.sh", script);

    const std::set<std::string> before = temporary_files();
    // A private /tmp in a mount namespace of its own; without one, the shared /tmp.
    const bool private_tmp =
        std::system("unshare -m sh -c 'mount -t tmpfs -o size=1g tmpfs /tmp && sh ./run.sh' >/dev/null 2>&1") == 0 &&
        file_exists("rc1");
    if (!private_tmp) {
        ASSERT_EQ(std::system("sh ./run.sh"), 0);
    }
    std::printf("[ process  ] %d processes, %s /tmp\n", process_count, private_tmp ? "a private" : "the shared");

    for (int i = 1; i <= process_count; ++i) {
        const std::string n = std::to_string(i), root = "root" + n;
        EXPECT_EQ(read_file("rc" + n), "0\n") << "process " << n << ":\n" << read_file("err" + n);
        EXPECT_EQ(read_file("err" + n), "") << "process " << n;
        const std::string out = read_file("out" + n);
        EXPECT_NE(out.find("ok " + root + "\n"), std::string::npos) << "process " << n;
        // The files of the last round are this process's own.
        const int e = 1000 * i + rounds - 1;
        char si29[64];
        std::snprintf(si29, sizeof si29, "%20.6f%20.6f\n", double(e), 0.01 * i);
        EXPECT_EQ(read_file("SI" + root + "_0029.scr"), si29);
        EXPECT_NE(read_file("SO" + root + "_0029.scr").find("=  0." + std::to_string(e) + "E+04\n"), std::string::npos);
        EXPECT_TRUE(file_exists("SI" + root + "_0004.scr"));
        EXPECT_TRUE(file_exists("SO" + root + "_0004.scr"));
    }
    // Nothing but the processes' own files in the working directory.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(workdir())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names.size(), std::size_t(process_count * 7 + 4));
    if (private_tmp) {
        EXPECT_EQ(read_file("tmp_left"), "") << "left in the private /tmp";
    } else {
        EXPECT_EQ(temporary_files(), before) << "left in " << std::filesystem::temp_directory_path();
    }
}

}  // namespace
