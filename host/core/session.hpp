// A host session over one loaded library: the library, its identity code, the services
// installed, and entry points looked up by name with a clear error when one is missing.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/library.hpp"
#include "core/services.hpp"

namespace zelhost {

// The exported entry points of a complete library, in the order of their families.
const std::vector<std::string>& entry_point_names();

// A routine may switch the process's locale (setlocale, std::locale::global), and every
// number the host writes after it would follow: "7,8e-09" in a replay file. While one of
// these lives the routines' locale is in force, as they last left it; before and after,
// the host's own.
class RoutineLocale {
public:
    RoutineLocale();
    ~RoutineLocale();
    RoutineLocale(const RoutineLocale&) = delete;
    RoutineLocale& operator=(const RoutineLocale&) = delete;
};

class Session {
public:
    // Loads the library and installs the services; on failure returns null with `error` set.
    static std::unique_ptr<Session> open(const std::string& library_path, std::string& error);

    const Library& library() const { return *library_; }
    int identity_code() const { return identity_; }
    // The address of an entry point; a missing one ends the program with a message.
    void* entry(const std::string& name) const;
    // Calls the entry point of an argument struct of entry_args.hpp.
    template <class Args>
    void call(const Args& args) const {
        args.call(entry(Args::entry_name));
    }

    // Ends the program the way a host does when the library called host_stop during
    // the call named `what`: shows what the call printed, says which call stopped the run
    // and exits with the stop code.
    void stop_if_asked(const std::string& what, const std::string& printed = "") const;
    // True once the host itself ends the process (host_stop, a missing export): an exit
    // report leaves that exit alone.
    static bool stopping();

private:
    explicit Session(std::unique_ptr<Library> library) : library_(std::move(library)) {}
    std::unique_ptr<Library> library_;
    int identity_ = 0;
};

}  // namespace zelhost
