#include "frame/channels.hpp"
#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs user springs: types 29..31 go to RUSER29..31 with the thread's scratch unit as
// argument 2; other types call nothing. What the routine wrote there goes to the host.
ZELUSER_EXPORT void ENG_RUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_RUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_RUSER, "type", spring_type);
    zeluser::channel::with_engine_scratch([&](int unit) {
        int u = unit;
#define ZELUSER_RUSER_CALL_(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_RUSER_HEAD), &u, ZELUSER_NAMES(ZELUSER_ARGS_RUSER_TAIL))
        switch (*spring_type) {
            case 29: ZELUSER_RUSER_CALL_(RUSER29); break;
            case 30: ZELUSER_RUSER_CALL_(RUSER30); break;
            case 31: ZELUSER_RUSER_CALL_(RUSER31); break;
            default: break;
        }
#undef ZELUSER_RUSER_CALL_
    });
}
