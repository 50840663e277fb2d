#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "entry/interface_failure_buffer.hpp"
#include "zeluser/slots.hpp"

// Runs the failure model of a type 2 interface: types 29..31 go to USERINT1..3, 37..42 to
// USERINT4..9, with the thread's scratch unit as argument 3 and the interface failure
// buffer as argument 7; other types call nothing.
ZELUSER_EXPORT void ENG_USERINT(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_USERINT)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_USERINT, "type", failure_type);
    zeluser::channel::with_engine_scratch([&](int unit) {
        int u = unit;
        InterfaceFailureBuffer* buffer = &zeluser::interface_failure_buffer;
#define ZELUSER_ROUTE_CALL(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_USERINT_HEAD), &u, ZELUSER_NAMES(ZELUSER_ARGS_USERINT_TAIL), buffer)
#define ZELUSER_ROUTES_OF_ENG_USERINT ~, 1
        switch (*failure_type) {
#include "frame/dispatch/route_cases.inc"
        }
#undef ZELUSER_ROUTES_OF_ENG_USERINT
    });
}
