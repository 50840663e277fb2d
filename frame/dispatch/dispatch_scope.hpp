// The scope of an entry point body that calls a user routine: the thread's standard output
// is held (io::EntryScope), and what runs is recorded for the crash report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/io/output.hpp"
#include "zeluser/arg_lists.hpp"

namespace zeluser {

// An entry point's name and what its selector is called ("law", "type"; null for none).
struct EntryName {
    const char* entry;
    const char* selector_name;
};

// Two whole words, so that an entry body saves and restores it with one move each.
// No member initializers: a scope's saved copy is left unset when there is nothing to save.
struct RunningCall {
    const EntryName* name;  // null while no user routine runs on the thread
    std::intptr_t selector;
};

// One thread-local record, so that an entry point reaches it with one address.
struct ThreadCall {
    RunningCall running{};
    int thread_index = -1;     // the last one the library had from host_thread_index, or -1
    bool stack_ready = false;  // the thread's alternate signal stack is made
};
extern constinit thread_local ThreadCall thread_call ZELUSER_TLS_MODEL;

// Makes the alternate signal stack of the calling thread, once per thread, so that a stack
// overflow in a user routine is reported too.
void prepare_crash_stack() noexcept;

// A thread's first entry point call makes the stack, then runs the entry point again. Out
// of the entry body, which reaches it by a jump: a call there would make every entry body
// keep its arguments in saved registers around it, more than the rest of the scope costs.
template <auto entry, class... Args>
__attribute__((cold, noinline)) void prepare_crash_stack_then(Args... args) noexcept {
    prepare_crash_stack();
    entry(args...);
}

// The selector's value: the entry body reads it next anyway, so a null one would fault there.
inline std::intptr_t selector_value(const int* selector) noexcept { return *selector; }
inline std::intptr_t selector_value(std::nullptr_t) noexcept { return 0; }

class DispatchScope {
public:
    // The outermost scope of a thread saves nothing and leaves no call running: what a call
    // left behind it (a host's longjmp out of it) is not restored.
    DispatchScope(const EntryName& name, std::intptr_t selector) noexcept {
        if (io::held_output.depth != 1) outer_ = thread_call.running;
        thread_call.running = {&name, selector};
    }
    ~DispatchScope() {
        if (io::held_output.depth == 1)
            thread_call.running.name = nullptr;
        else
            thread_call.running = outer_;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    io::EntryScope held_;  // first: the outermost test above sees its depth
    RunningCall outer_;  // set in nested scopes only
};

}  // namespace zeluser

// One line at the top of an entry point body: ZELUSER_DISPATCH_SCOPE(ST_LECM, "law", law);
// the entry point's parameters are those of its list ZELUSER_ARGS_ST_LECM.
#define ZELUSER_DISPATCH_SCOPE(entry, selector_name, selector)                                          \
    if (!zeluser::thread_call.stack_ready) [[unlikely]]                                                 \
        return zeluser::prepare_crash_stack_then<&entry>(ZELUSER_NAMES(ZELUSER_ARGS_##entry));          \
    static constexpr zeluser::EntryName entry_name_{#entry, selector_name};                             \
    zeluser::DispatchScope scope(entry_name_, zeluser::selector_value(selector))
