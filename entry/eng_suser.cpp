#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs user solid elements: types 29..31 go to SUSER29..31 with the thread's scratch unit
// as argument 3; other types call nothing. What the routine wrote there goes to the host.
ZELUSER_EXPORT void ENG_SUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_SUSER, "type", type);
    zeluser::channel::with_engine_scratch([&](int unit) {
        int u = unit;
#define ZELUSER_ROUTE_CALL(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_SUSER_HEAD), &u, ZELUSER_NAMES(ZELUSER_ARGS_SUSER_TAIL))
#define ZELUSER_ROUTES_OF_ENG_SUSER ~, 1
        switch (*type) {
#include "frame/dispatch/route_cases.inc"
        }
#undef ZELUSER_ROUTES_OF_ENG_SUSER
    });
}
