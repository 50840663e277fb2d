/*
 * Loads each library path once per process, installs the host's services in it, and gives each
 * test its own working folder. SetUp loads before it resets the host, then moves into the new
 * folder; TearDown moves back and deletes it. The free functions at the end build the values that
 * tests compare.
 */
#include "library_test.hpp"

#include <map>
#include <memory>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace zeltest {

zelhost::Library& load_library(const std::string& path) {
    static std::map<std::string, std::unique_ptr<zelhost::Library>> loaded;
    // A first request makes an empty slot here for the load to fill; a failed load aborts, so no
    // caller gets a null library.
    auto& slot = loaded[path];
    if (!slot) {
        std::string error;
        slot = zelhost::Library::load(path, error);
        if (!slot) {
            ADD_FAILURE() << error;
            std::abort();
        }
        zelhost::Services::instance().install(*slot);
    }
    return *slot;
}

void LibraryTest::SetUp() {
    load_library(library_path());
    host().reset();
    zelhost::Services::set_thread_index(1);
    static int counter = 0;
    previous_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder: a parameterised test's name holds a '/'.
    std::string name = info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    // Process id and counter keep folders apart: the first test, A/0, in process 812 gets
    // zeluser-test-812-0-A_0.
    workdir_ = std::filesystem::temp_directory_path() /
               ("zeluser-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::remove_all(workdir_);
    std::filesystem::create_directories(workdir_);
    std::filesystem::current_path(workdir_);
}

void LibraryTest::TearDown() {
    // Leave the folder first: Windows refuses to remove a process's current directory.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(workdir_, ec);
}

std::vector<Line> relayed(const std::vector<zelhost::RelayedLine>& lines, int thread_index) {
    std::vector<Line> out;
    for (const auto& l : lines)
        if (thread_index < 0 || l.thread_index == thread_index) out.emplace_back(l.text, l.length, l.capacity, l.thread_index);
    return out;
}

std::string missing_routine_report(const std::string& option) {
    return "** ERROR IN USER LIBRARY SDK\n OPTION : " + option +
           "\nUSER INTERFACE OPTION USED, BUT NO USER INTERFACE ROUTINE IS FOUND IN SDK\n";
}

}  // namespace zeltest
