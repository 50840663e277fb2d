#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Stress update of user law 29, 30 or 31 on a group of solid elements: 29 goes to
// SIGEPS29, 30 to SIGEPS30 and every other number to SIGEPS31, with the arguments after
// the law number.
ZELUSER_EXPORT void ENG_SIGEPS(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SIGEPS)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_SIGEPS, "law", law);
#define ZELUSER_ROUTE_CALL(slot) slot(ZELUSER_NAMES(ZELUSER_ARGS_SIGEPS))
#define ZELUSER_ROUTES_OF_ENG_SIGEPS ~, 1
    switch (*law) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ENG_SIGEPS
}

// The same on shell elements: SIGEPS29C, SIGEPS30C, SIGEPS31C.
ZELUSER_EXPORT void ENG_SIGEPSC(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SIGEPSC)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_SIGEPSC, "law", law);
#define ZELUSER_ROUTE_CALL(slot) slot(ZELUSER_NAMES(ZELUSER_ARGS_SIGEPSC))
#define ZELUSER_ROUTES_OF_ENG_SIGEPSC ~, 1
    switch (*law) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ENG_SIGEPSC
}
