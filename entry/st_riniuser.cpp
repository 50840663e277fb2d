#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Initialises user springs: types 29..31 through RINIUSR1..3, 37..42 to RINIUSR4..9;
// other types call nothing. Only the SO file is connected; its unit goes in as argument 2.
ZELUSER_EXPORT void ST_RINIUSER(ZELUSER_PARAMS(ZELUSER_ARGS_ST_RINIUSER)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_RINIUSER, "type", spring_type);
    zeluser::channel::StarterFiles files(*spring_type, root, *root_length, /*with_si=*/false);
    int so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_RINI_HEAD), &so, ZELUSER_NAMES(ZELUSER_ARGS_RINI_TAIL))
#define ZELUSER_ROUTES_OF_ST_RINIUSER ~, 1
    switch (*spring_type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_RINIUSER
}
