#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Initialises user solid elements: types 29..31 go to SINI29..31; other types call nothing.
// Only the SO file is connected; its unit goes in as argument 3, between the handed-on
// arguments 4, 5 and 6...106.
ZELUSER_EXPORT void ST_SINIUSR(ZELUSER_PARAMS(ZELUSER_ARGS_ST_SINIUSR)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_SINIUSR, "type", type);
    zeluser::channel::StarterFiles files(*type, root, *root_length, /*with_si=*/false);
    int so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) \
    slot(ZELUSER_NAMES(ZELUSER_ARGS_SINI_HEAD), &so, ZELUSER_NAMES(ZELUSER_ARGS_SINI_TAIL))
#define ZELUSER_ROUTES_OF_ST_SINIUSR ~, 1
    switch (*type) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_SINIUSR
}
