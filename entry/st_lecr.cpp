#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user failure model: model 4 goes to LECR04, model 5 to LECR05, any other to
// LECR_OTHER. The model number is also the file number of the SI and SO files.
ZELUSER_EXPORT void ST_LECR(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECR)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECR, "model number", model);
    zeluser::channel::StarterFiles files(*model, root, *root_length, /*with_si=*/true);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) slot(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECR_TAIL))
#define ZELUSER_ROUTES_OF_ST_LECR ~, 1
    switch (*model) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_LECR
}
