// Loading the library the way the solver's host programs do: by path, at run time.
#pragma once
#include <memory>
#include <string>

namespace zelhost {

class Library {
public:
    // Loads the file at `path`; on failure returns null and says why in `error`.
    static std::unique_ptr<Library> load(const std::string& path, std::string& error);
    ~Library();  // the library stays loaded: the host keeps it until the process ends
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Address of an exported name, or null.
    void* symbol(const char* name) const;
    template <class Function>
    Function* entry(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }
    const std::string& path() const { return path_; }

private:
    Library(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

}  // namespace zelhost
