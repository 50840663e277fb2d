#include "frame/channels.hpp"
#include "frame/entry_points.hpp"
#include "frame/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Initialises user springs: types 29..31 through RINIUSR1..3, 37..42 to RINIUSR4..9;
// other types call nothing. Only the SO file is connected; its unit goes in as argument 2.
ZELUSER_EXPORT void ST_RINIUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ST_RINIUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_RINIUSER, "type", spring_type);
    zeluser::channel::StarterFiles files(*spring_type, root, *root_length, /*with_si=*/false);
    int so = zeluser::channel::so_unit;
#define ZELUSER_RINI_CALL_(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_RINI_HEAD), &so, ZELUSER_NAMES(ZELUSER_ARGS_RINI_TAIL))
    switch (*spring_type) {
        case 29: ZELUSER_RINI_CALL_(RINIUSR1); break;
        case 30: ZELUSER_RINI_CALL_(RINIUSR2); break;
        case 31: ZELUSER_RINI_CALL_(RINIUSR3); break;
        case 37: ZELUSER_RINI_CALL_(RINIUSR4); break;
        case 38: ZELUSER_RINI_CALL_(RINIUSR5); break;
        case 39: ZELUSER_RINI_CALL_(RINIUSR6); break;
        case 40: ZELUSER_RINI_CALL_(RINIUSR7); break;
        case 41: ZELUSER_RINI_CALL_(RINIUSR8); break;
        case 42: ZELUSER_RINI_CALL_(RINIUSR9); break;
        default: break;
    }
#undef ZELUSER_RINI_CALL_
}
