#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs a user sensor: sensor types 29, 30 and 31 go to USER_SENS1..3; others do nothing.
ZELUSER_EXPORT void ENG_USER_SENS(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_USER_SENS)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_USER_SENS, "type", sensor_type);
#define ZELUSER_ROUTE_CALL(slot) slot(a1)
#define ZELUSER_ROUTES_OF_ENG_USER_SENS ~, 1
    switch (*sensor_type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ENG_USER_SENS
}
