/*
 * Loads a shared library and looks up its symbols by name, through the Windows loader or dlopen; a
 * failed load gives a null pointer and puts the reason in error.
 */
#include "zelhost/library.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelhost {

std::unique_ptr<Library> Library::load(const std::string& path, std::string& error) {
#ifdef _WIN32
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle) {
        error = "cannot load " + path + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : ("cannot load " + path);
        return nullptr;
    }
#endif
    return std::unique_ptr<Library>(new Library(reinterpret_cast<void*>(handle), path));
}

// Does not unload the library, so addresses taken from symbol() stay valid after this object is
// gone.
Library::~Library() = default;

void* Library::symbol(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

}  // namespace zelhost
