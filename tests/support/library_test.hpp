// Test fixture: the library loaded at run time through the reference host, its services
// installed, and each test run in a fresh working directory of its own.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/capture.hpp"
#include "core/entry_args.hpp"
#include "core/library.hpp"
#include "core/services.hpp"

namespace zeltest {

// Loads a library file once per process and installs the reference host's services.
zelhost::Library& load_library(const std::string& path);

class LibraryTest : public ::testing::Test {
protected:
    // The library under test; tests of a special build override it.
    virtual std::string library_path() const { return ZELUSER_LIBRARY; }

    void SetUp() override;
    void TearDown() override;

    template <class Function>
    Function* entry(const char* name) {
        auto* f = load_library(library_path()).entry<Function>(name);
        if (!f) ADD_FAILURE() << "entry point " << name << " not exported";
        return f;
    }

    // Calls the entry point of an argument struct of core/entry_args.hpp.
    template <class Args>
    void call(const Args& args) {
        args.call(reinterpret_cast<void*>(entry<void()>(Args::entry_name)));
    }

    // The sensor entry points, the shortest calls into a slot: ST_LECSEN with the root name's
    // first `length` characters, and ENG_USER_SENS.
    void lecsen(int type, const std::string& root, int length) {
        zelhost::args::ST_LECSEN a;
        a.sensor_type = &type;
        a.root = const_cast<char*>(root.c_str());
        a.root_length = &length;
        call(a);
    }
    void user_sens(int type, void* argument) {
        zelhost::args::ENG_USER_SENS a;
        a.sensor_type = &type;
        a.a1 = argument;
        call(a);
    }

    zelhost::Services& host() { return zelhost::Services::instance(); }
    const std::filesystem::path& workdir() const { return workdir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path workdir_;
};

// A relayed line as (text, length, capacity, thread index), for whole comparisons.
using Line = std::tuple<std::string, int, int, int>;

// The lines host_write_line took, of one thread index or (-1) of every thread.
std::vector<Line> relayed(const std::vector<zelhost::RelayedLine>& lines, int thread_index = -1);

// The three lines of the missing user routine report for an option text.
std::string missing_routine_report(const std::string& option);
// What the report gives for an option text, and the stops it makes (one, code 2): nothing
// where the option text is empty and no routine is called.
inline std::string report_for(const std::string& option) { return option.empty() ? "" : missing_routine_report(option); }
inline std::vector<int> stops_for(const std::string& option) { return option.empty() ? std::vector<int>{} : std::vector<int>{2}; }

}  // namespace zeltest
