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

// One thread-local record, so that an entry point reaches it with one address.
struct ThreadCall {
    RunningCall running;
    int thread_index = -1;     // the last one the library had from host_thread_index, or -1
    bool stack_ready = false;  // the thread's alternate signal stack is made
};
extern constinit thread_local ThreadCall thread_call ZELUSER_TLS_MODEL;

// Makes the alternate signal stack of the calling thread, once per thread, so that a stack
// overflow in a user routine is reported too.
void prepare_crash_stack() noexcept;

class DispatchScope {
public:
    DispatchScope(const char* entry, const char* selector_name, const int* selector) noexcept
        : outer_(io::held_output.depth == 1 ? RunningCall{} : thread_call.running) {
        if (!thread_call.stack_ready) prepare_crash_stack();
        thread_call.running = {entry, selector_name, selector ? *selector : 0};
    }
    ~DispatchScope() { thread_call.running = outer_; }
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
