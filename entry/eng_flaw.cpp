#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs a user failure model on a group of solid elements: models 4, 5 and 6 go to
// FLAW04..FLAW06 with the arguments after the model number; others do nothing.
ZELUSER_EXPORT void ENG_FLAW(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_FLAW)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_FLAW, "model number", model);
#define ZELUSER_ROUTE_CALL(slot) slot(ZELUSER_NAMES(ZELUSER_ARGS_FLAW))
#define ZELUSER_ROUTES_OF_ENG_FLAW ~, 1
    switch (*model) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ENG_FLAW
}

// The same for one layer of a group of shell elements: FLAW04C..FLAW06C.
ZELUSER_EXPORT void ENG_FLAWC(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_FLAWC)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_FLAWC, "model number", model);
#define ZELUSER_ROUTE_CALL(slot) slot(ZELUSER_NAMES(ZELUSER_ARGS_FLAWC))
#define ZELUSER_ROUTES_OF_ENG_FLAWC ~, 1
    switch (*model) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ENG_FLAWC
}
