// The scope of an entry point body that calls a user routine: the thread's standard output
// is held (io::EntryScope), and what runs is recorded for the crash report.
#pragma once
#include "frame/io/output.hpp"

namespace zeluser {

struct RunningCall {
    const char* entry = nullptr;  // null while no user routine runs on the thread
    const char* selector_name = nullptr;
    int selector = 0;
};
extern constinit thread_local RunningCall running_call ZELUSER_TLS_MODEL;

// The thread index the library last had from host_thread_index on this thread, or -1.
extern constinit thread_local int known_thread_index ZELUSER_TLS_MODEL;

// Makes the alternate signal stack of the calling thread, once per thread, so that a stack
// overflow in a user routine is reported too.
extern constinit thread_local bool crash_stack_ready ZELUSER_TLS_MODEL;
void prepare_crash_stack() noexcept;

class DispatchScope {
public:
    DispatchScope(const char* entry, const char* selector_name, const int* selector) noexcept
        : outer_(io::held_output.depth == 1 ? RunningCall{} : running_call) {
        if (!crash_stack_ready) prepare_crash_stack();
        running_call = {entry, selector_name, selector ? *selector : 0};
    }
    ~DispatchScope() { running_call = outer_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    io::EntryScope held_;  // first: the outermost test above sees its depth
    RunningCall outer_;
};

}  // namespace zeluser

// One line at the top of an entry point body: ZELUSER_DISPATCH_SCOPE(ST_LECM, "law", law).
#define ZELUSER_DISPATCH_SCOPE(entry, selector_name, selector) \
    zeluser::DispatchScope scope(#entry, selector_name, selector)
