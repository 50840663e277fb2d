#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs a user failure model on a group of solid elements: models 4, 5 and 6 go to
// FLAW04..FLAW06 with the arguments after the model number; others do nothing.
ZELUSER_EXPORT void ENG_FLAW(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_FLAW)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_FLAW, "model number", model);
    switch (*model) {
        case 4: FLAW04(ZELUSER_NAMES(ZELUSER_ARGS_FLAW)); break;
        case 5: FLAW05(ZELUSER_NAMES(ZELUSER_ARGS_FLAW)); break;
        case 6: FLAW06(ZELUSER_NAMES(ZELUSER_ARGS_FLAW)); break;
        default: break;
    }
}

// The same for one layer of a group of shell elements: FLAW04C..FLAW06C.
ZELUSER_EXPORT void ENG_FLAWC(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_FLAWC)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_FLAWC, "model number", model);
    switch (*model) {
        case 4: FLAW04C(ZELUSER_NAMES(ZELUSER_ARGS_FLAWC)); break;
        case 5: FLAW05C(ZELUSER_NAMES(ZELUSER_ARGS_FLAWC)); break;
        case 6: FLAW06C(ZELUSER_NAMES(ZELUSER_ARGS_FLAWC)); break;
        default: break;
    }
}
