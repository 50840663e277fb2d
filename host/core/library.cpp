#include "core/library.hpp"

#include "platform/platform.hpp"

namespace zelhost {

std::unique_ptr<Library> Library::load(const std::string& path, std::string& error) {
    void* handle = platform::load_library(path, error);
    if (!handle) return nullptr;
    // A routine's exit() is reported with its status (mat/diagnostics.cpp).
    platform::watch_exit(handle);
    return std::unique_ptr<Library>(new Library(handle, path));
}

Library::~Library() = default;

void* Library::symbol(const char* name) const { return platform::find_symbol(handle_, name); }

}  // namespace zelhost
