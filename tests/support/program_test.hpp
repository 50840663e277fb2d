// Test fixture: the zelhost program run as a user runs it, in a fresh folder per test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launch.hpp"
#include "platform.hpp"
#include "core/capture.hpp"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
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
    // tests at the same time. Under Windows it lies on the drive of the build tree, which
    // the absolute paths the tests hand to zelhost ("/work/...") are taken on.
    void SetUp() override {
#ifdef _WIN32
        const std::filesystem::path base = std::filesystem::current_path();
#else
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
        dir_ = base / ("zelhost-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Runs zelhost with these arguments (words as a POSIX shell splits them, '...' quoting)
    // in the test's folder, with `environment` set for it, on the project's own build of
    // the library unless the arguments name one: the library beside zelhost may hold a
    // user's routines.
    Outcome zelhost(const std::string& arguments,
                    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        Launch launch;
        launch.program = ZELHOST_PROGRAM;
        std::vector<std::string> words = split_words(arguments);
        if (std::find(words.begin(), words.end(), "--library") == words.end())
            launch.arguments = {"--library", ZELUSER_LIBRARY};
        for (std::string& word : words) launch.arguments.push_back(std::move(word));
        launch.directory = dir_;
        launch.out = dir_ / "out.txt";
        launch.err = dir_ / "err.txt";
        launch.environment = environment;
        const int code = run(launch);
        return {code, zelhost::read_file(launch.out.string()), zelhost::read_file(launch.err.string())};
    }
    // A file in the test's folder.
    void write(const std::string& name, const std::string& text) { zelhost::write_file((dir_ / name).string(), text); }
    // The lines of a file a `zelhost test` run wrote in its folder, and of its run.log.
    std::vector<std::string> lines_of(const std::string& run, const std::string& file) {
        return zelhost::split_lines(zelhost::read_file((dir_ / "zelhost-test" / run / file).string()));
    }
    std::vector<std::string> run_log(const std::string& run) { return lines_of(run, "run.log"); }
    std::filesystem::path dir_;
};

}  // namespace zeltest
