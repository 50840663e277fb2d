// The set-up calls and the host service table that the service thunks jump through.
#include <cstdlib>
#include <string>

#include "frame/crash_report.hpp"
#include "frame/export.hpp"
#include "frame/io/output.hpp"

#ifndef ZELUSER_IDENTITY_CODE
#error "ZELUSER_IDENTITY_CODE must be set by the build"
#endif

extern "C" {
// Read by the thunks (service_thunks.S) as zeluser_service_table + 8 * slot.
void* zeluser_service_table[71];
[[noreturn]] void zeluser_service_missing(int slot) noexcept;
}

namespace {

// Each list entry expands to +1 whichever of the three macros it uses, so a list of three entries
// would give 0 +1 +1 +1 = 3.
constexpr int service_count = 0
#define ZELUSER_SERVICE2(slot, name, name2, result, params) +1
#define ZELUSER_SERVICE1(slot, name, result, params) +1
#define ZELUSER_SERVICE_READ(slot, name, result, params) +1
#include "zeluser/service_list.def"
#undef ZELUSER_SERVICE2
#undef ZELUSER_SERVICE1
#undef ZELUSER_SERVICE_READ
    ;
static_assert(service_count == 71, "the service list must name 71 slots");
// The array's size is a literal of its own, and set_callback fills the array up to service_count,
// so a longer list without this check would write past its end.
static_assert(sizeof zeluser_service_table / sizeof zeluser_service_table[0] == service_count);

const char* service_name(int slot) noexcept {
    // The same list makes the cases, so a slot number listed twice stops the build here as a
    // duplicate case label, which the count alone would not notice.
    switch (slot) {
#define ZELUSER_SERVICE2(slot, name, name2, result, params) \
    case slot:                                              \
        return #name;
#define ZELUSER_SERVICE1(slot, name, result, params) \
    case slot:                                       \
        return #name;
#define ZELUSER_SERVICE_READ(slot, name, result, params) \
    case slot:                                           \
        return #name;
#include "zeluser/service_list.def"
#undef ZELUSER_SERVICE2
#undef ZELUSER_SERVICE1
#undef ZELUSER_SERVICE_READ
    }
    return "?";
}

}  // namespace

extern "C" void zeluser_service_missing(int slot) noexcept {
    // What the thread still holds goes out first, so the lines written before the failed call come
    // before the message.
    zeluser_flush_thread_output();
    std::string message = "zeluser: host service slot " + std::to_string(slot) + " (" + service_name(slot) +
                          ") was called, but the host has installed no function in it (set_callback)";
    message += zeluser::io::line_end;
    zeluser::io::stderr_write(message.data(), message.size());
    std::exit(2);
}

ZELUSER_EXPORT void userlib_id(int* id) noexcept { *id = ZELUSER_IDENTITY_CODE; }

ZELUSER_EXPORT void set_callback(void** table) noexcept {
    // The pointers are copied, null ones included, so the host's array must have 71 readable
    // entries but need not outlive the call; a second call replaces them all.
    for (int k = 0; k < service_count; ++k) zeluser_service_table[k] = table[k];
    zeluser::install_crash_report();
}
