#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs a user sensor: sensor types 29, 30 and 31 go to USER_SENS1..3; others do nothing.
ZELUSER_EXPORT void ENG_USER_SENS(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_USER_SENS)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_USER_SENS, "type", sensor_type);
    switch (*sensor_type) {
        case 29: USER_SENS1(a1); break;
        case 30: USER_SENS2(a1); break;
        case 31: USER_SENS3(a1); break;
        default: break;
    }
}
