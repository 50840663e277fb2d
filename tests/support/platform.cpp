/*
 * Detects Wine and changes environment variables for this process and its children.
 * TemporaryFolder builds on the latter: its constructor saves and redirects the variables, its
 * destructor puts them back before deleting the folder.
 */
#include "platform.hpp"

#include <cstdlib>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zeltest {

bool under_wine() {
#ifdef _WIN32
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
#else
    return false;
#endif
}

// On Windows, removing a variable that is already gone can fail in the second call, so that result
// counts only when setting.
bool set_environment(const char* name, const char* value) {
#ifdef _WIN32
    // The C runtime's copy, which getenv reads, and the process's, which children get.
    return _putenv_s(name, value ? value : "") == 0 && (SetEnvironmentVariableA(name, value) || !value);
#else
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
#endif
}

namespace {
constexpr const char* temporary_folder_variables[] = {"TMP", "TEMP", "TMPDIR"};
}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& path) : path_(path) {
    std::filesystem::create_directories(path_);
    for (const char* name : temporary_folder_variables) {
        const char* old = std::getenv(name);
        // The flag tells an unset variable from an empty one; entries keep the array's order,
        // since the destructor pairs them by index.
        saved_.emplace_back(old != nullptr, old ? old : "");
        set_environment(name, path_.string().c_str());
    }
}

TemporaryFolder::~TemporaryFolder() {
    for (std::size_t k = 0; k < std::size(temporary_folder_variables); ++k)
        set_environment(temporary_folder_variables[k], saved_[k].first ? saved_[k].second.c_str() : nullptr);
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zeltest
