/*
 * Runs the user property reader that the type selects, with the starter's SI and SO files open
 * around the call.
 */
#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user property: types 29..31 through LECGUSER1..3, 37..42 to LECGUSER4..9;
// other types read nothing.
ZELUSER_EXPORT void ST_LECGUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECGUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECGUSER, "type", property_type);
    // Must outlive the switch, since the reader is handed its units; a type with no reader still
    // opens and closes both files.
    zeluser::channel::StarterFiles files(*property_type, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) slot(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECG_TAIL))
#define ZELUSER_ROUTES_OF_ST_LECGUSER ~, 1
    switch (*property_type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_LECGUSER
}
