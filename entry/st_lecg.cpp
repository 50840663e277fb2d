#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user property: type 29 to LECG29, 30 to LECG30 and every other type to LECG31.
ZELUSER_EXPORT void ST_LECG(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECG)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECG, "type", property_type);
    zeluser::channel::StarterFiles files(*property_type, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) slot(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECG_TAIL))
#define ZELUSER_ROUTES_OF_ST_LECG ~, 1
    switch (*property_type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_LECG
}
