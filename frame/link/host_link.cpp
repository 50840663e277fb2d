// The set-up calls and the host service table that the service thunks jump through.
#include <cstdlib>
#include <string>

#include "frame/link/entry_points.hpp"
#include "frame/dispatch/crash_report.hpp"
#include "frame/io/output.hpp"
#include "zeluser/services.hpp"

#ifndef ZELUSER_IDENTITY_CODE
#error "ZELUSER_IDENTITY_CODE must be set by the build"
#endif

extern "C" {
// Read by the thunks (service_thunks.S) as zeluser_service_table + 8 * slot.
void* zeluser_service_table[zeluser::service_count];
[[noreturn]] void zeluser_service_missing(int slot) noexcept;
}

namespace {

// The thunks are written for this many slots.
static_assert(zeluser::service_count == 71, "the service list must name 71 slots");

const char* service_name(int slot) noexcept {
    switch (slot) {
#define ZELUSER_SERVICE(slot, name, result, params) \
    case slot:                                      \
        return #name;
#include "zeluser/service_list.def"
    }
    return "?";
}

}  // namespace

extern "C" void zeluser_service_missing(int slot) noexcept {
    zeluser_flush_thread_output();
    std::string message = "zeluser: host service slot " + std::to_string(slot) + " (" + service_name(slot) +
                          ") was called, but the host has installed no function in it (set_callback)";
    message += zeluser::io::line_end;
    zeluser::io::stderr_write(message.data(), message.size());
    std::exit(2);
}

// The two set-up entry points stay here, not in entry/: set_callback fills the table that
// this file owns and the thunks read, and neither selects a user routine.
ZELUSER_EXPORT void userlib_id(ZELUSER_PARAMS(ZELUSER_ARGS_USERLIB_ID)) noexcept { *id = ZELUSER_IDENTITY_CODE; }

ZELUSER_EXPORT void set_callback(ZELUSER_PARAMS(ZELUSER_ARGS_SET_CALLBACK)) noexcept {
    for (int k = 0; k < zeluser::service_count; ++k) zeluser_service_table[k] = table[k];
    zeluser::install_crash_report();
}
