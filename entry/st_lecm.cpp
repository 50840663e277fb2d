#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads a user material law: law 29 goes to LECM29, law 30 to LECM30 and every other
// number to LECM31. The law number is also the file number of the SI and SO files.
ZELUSER_EXPORT void ST_LECM(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECM)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECM, "law", law);
    zeluser::channel::StarterFiles files(*law, root, *root_length, /*with_si=*/true);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_ROUTE_CALL(slot) slot(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECM_TAIL))
#define ZELUSER_ROUTES_OF_ST_LECM ~, 1
    switch (*law) {
#include "frame/dispatch/route_cases.inc"
    }
#undef ZELUSER_ROUTES_OF_ST_LECM
}
