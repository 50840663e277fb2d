#include "frame/channels.hpp"
#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user property: types 29..31 through LECGUSER1..3, 37..42 to LECGUSER4..9;
// other types read nothing.
ZELUSER_EXPORT void ST_LECGUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECGUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECGUSER, "type", property_type);
    zeluser::channel::StarterFiles files(*property_type, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_LECG_CALL_(slot) slot(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECG_TAIL))
    switch (*property_type) {
        case 29: ZELUSER_LECG_CALL_(LECGUSER1); break;
        case 30: ZELUSER_LECG_CALL_(LECGUSER2); break;
        case 31: ZELUSER_LECG_CALL_(LECGUSER3); break;
        case 37: ZELUSER_LECG_CALL_(LECGUSER4); break;
        case 38: ZELUSER_LECG_CALL_(LECGUSER5); break;
        case 39: ZELUSER_LECG_CALL_(LECGUSER6); break;
        case 40: ZELUSER_LECG_CALL_(LECGUSER7); break;
        case 41: ZELUSER_LECG_CALL_(LECGUSER8); break;
        case 42: ZELUSER_LECG_CALL_(LECGUSER9); break;
        default: break;
    }
#undef ZELUSER_LECG_CALL_
}
