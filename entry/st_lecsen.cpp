#include "frame/channels.hpp"
#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user sensor: sensor types 29, 30 and 31 go to LECSEN_USR1..3; others read nothing.
ZELUSER_EXPORT void ST_LECSEN(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECSEN)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECSEN, "type", sensor_type);
    zeluser::channel::StarterFiles files(*sensor_type, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
    switch (*sensor_type) {
        case 29: LECSEN_USR1(&si, &so); break;
        case 30: LECSEN_USR2(&si, &so); break;
        case 31: LECSEN_USR3(&si, &so); break;
        default: break;
    }
}
