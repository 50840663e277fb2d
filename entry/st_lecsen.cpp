#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user sensor: sensor types 29, 30 and 31 go to LECSEN_USR1..3; others read nothing.
ZELUSER_EXPORT void ST_LECSEN(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECSEN)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECSEN, "type", sensor_type);
    zeluser::channel::StarterFiles files(*sensor_type, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) slot(&si, &so)
#define ZELUSER_ROUTES_OF_ST_LECSEN ~, 1
    switch (*sensor_type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_LECSEN
}
