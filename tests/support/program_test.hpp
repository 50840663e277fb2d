// Test fixture: the zelhost program run as a user runs it, in a fresh folder per test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform.hpp"
#include "zelhost/capture.hpp"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zeltest {

struct Outcome {
    int exit_code;
    std::string out;
    std::string err;
};

class ProgramTest : public ::testing::Test {
protected:
    // A folder per test and process: builds and worktrees on one machine run the same
    // tests at the same time.
    void SetUp() override {
        SKIP_ON_WINDOWS("runs zelhost through a POSIX shell command line (cd '...' && ...), which cmd.exe does not take");
        dir_ = std::filesystem::temp_directory_path() /
               ("zelhost-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Runs zelhost with these arguments in the test's folder, on the project's own build of
    // the library unless the arguments name one: the library beside zelhost may hold a
    // user's routines.
    Outcome zelhost(const std::string& arguments) {
        std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
        std::string library = arguments.rfind("--library ", 0) == 0 ? "" : "--library '" ZELUSER_LIBRARY "' ";
        std::string command = "cd '" + dir_.string() + "' && '" ZELHOST_PROGRAM "' " + library + arguments +
                              " >'" + out + "' 2>'" + err + "'";
        int status = std::system(command.c_str());
#ifdef _WIN32
        int code = status;
#else
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return {code, zelhost::read_file(out), zelhost::read_file(err)};
    }
    std::filesystem::path dir_;
};

}  // namespace zeltest
