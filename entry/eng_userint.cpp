#include "frame/channels.hpp"
#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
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
#define ZELUSER_USERINT_CALL_(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_USERINT_HEAD), &u, ZELUSER_NAMES(ZELUSER_ARGS_USERINT_TAIL), buffer)
        switch (*failure_type) {
            case 29: ZELUSER_USERINT_CALL_(USERINT1); break;
            case 30: ZELUSER_USERINT_CALL_(USERINT2); break;
            case 31: ZELUSER_USERINT_CALL_(USERINT3); break;
            case 37: ZELUSER_USERINT_CALL_(USERINT4); break;
            case 38: ZELUSER_USERINT_CALL_(USERINT5); break;
            case 39: ZELUSER_USERINT_CALL_(USERINT6); break;
            case 40: ZELUSER_USERINT_CALL_(USERINT7); break;
            case 41: ZELUSER_USERINT_CALL_(USERINT8); break;
            case 42: ZELUSER_USERINT_CALL_(USERINT9); break;
            default: break;
        }
#undef ZELUSER_USERINT_CALL_
    });
}
