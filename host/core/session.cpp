/*
 * Opens a library as a session, swaps locales around routine calls, and ends the run when the
 * library asked for a stop or lacks an export. Session::open checks the exports and installs the
 * services; stop_if_asked() later reads the stop codes those services recorded. RoutineLocale
 * keeps one locale state for the host and one for the routines, both process-wide.
 */
#include "core/session.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>

#include "core/exit_codes.hpp"
#include "zeluser/arg_lists.hpp"

namespace zelhost {

namespace {
bool stop_in_progress = false;  // a plain flag: read at exit, after static destructors
}


const std::vector<std::string>& entry_point_names() {
    static const std::vector<std::string> names = {
#define ZELUSER_ENTRY(name, list) #name,
#include "zeluser/entry_list.def"
    };
    return names;
}

namespace {

struct Locales {
    std::string c;        // setlocale's name of all categories
    std::locale cpp;      // the global C++ locale
};
Locales current_locales() {
    // A null locale only queries. The name is copied into a string because a later setlocale call
    // may overwrite it.
    const char* name = std::setlocale(LC_ALL, nullptr);
    return {name ? name : "C", std::locale()};
}
// The host's, as the process had them before any routine ran, and the routines'.
Locales& host_locales() {
    // Taken once, at the first call, so a RoutineLocale must exist before the first routine runs.
    static Locales host = current_locales();
    return host;
}
Locales& routine_locales() {
    static Locales routine = host_locales();
    return routine;
}
void install(const Locales& l) {
    std::locale::global(l.cpp);  // a named locale sets the C one too: the C name comes after
    std::setlocale(LC_ALL, l.c.c_str());
}
bool same(const Locales& a, const Locales& b) { return a.c == b.c && a.cpp == b.cpp; }

}  // namespace

RoutineLocale::RoutineLocale() {
    if (!same(routine_locales(), host_locales())) install(routine_locales());
}

RoutineLocale::~RoutineLocale() {
    Locales now = current_locales();
    // Both tests are needed: a routine that goes back to the host's locale after an earlier change
    // must still have its stored state updated. Otherwise what it left is saved for the next
    // RoutineLocale and the host's is put back.
    if (same(now, host_locales()) && same(routine_locales(), host_locales())) return;
    routine_locales() = now;
    install(host_locales());
}

std::unique_ptr<Session> Session::open(const std::string& library_path, std::string& error) {
    auto library = Library::load(library_path, error);
    if (!library) return nullptr;
    auto* userlib_id = library->entry<void(int*)>("userlib_id");
    if (!userlib_id || !library->symbol("set_callback")) {
        error = library_path + " has no userlib_id or set_callback: not a user library";
        return nullptr;
    }
    std::unique_ptr<Session> session(new Session(std::move(library)));
    userlib_id(&session->identity_);
    // The result can be dropped: install() fails only without set_callback, which was checked
    // above.
    Services::instance().install(*session->library_);
    return session;
}

// Does not return null: a missing export ends the process.
void* Session::entry(const std::string& name) const {
    void* address = library_->symbol(name.c_str());
    if (!address) {
        std::fprintf(stderr, "zelhost: %s does not export %s\n", library_->path().c_str(), name.c_str());
        stop_in_progress = true;  // the host's own exit, not the routine's
        std::exit(exit_library_failed);
    }
    return address;
}

bool Session::stopping() { return stop_in_progress; }

void Session::stop_if_asked(const std::string& what, const std::string& printed) const {
    std::vector<int> codes = Services::instance().stop_codes();
    if (codes.empty()) return;
    stop_in_progress = true;
    // Printed and flushed before the message, so the routine's output comes first where both
    // streams share a terminal.
    std::fputs(printed.c_str(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "zelhost: %s called host_stop with code %d; the run ends here\n", what.c_str(), codes.front());
    // The first code decides: after stops with 3 and then 5, the run exits with 3.
    std::exit(codes.front());
}

}  // namespace zelhost
