/*
 * Runs the user window's initialisation routine while the starter's SI and SO files are open.
 */
#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Initialises the user window; the same files as ST_USERWIS, number 1.
ZELUSER_EXPORT void ST_USERWIS_INI(ZELUSER_PARAMS(ZELUSER_ARGS_ST_USERWIS_INI)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_USERWIS_INI, nullptr, nullptr);
    zeluser::channel::StarterFiles files(1, root, *root_length);
    // Local copies, as the routine takes the units by address and the originals are constants.
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
    USERWIS_INI(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_USERWIS_INI_TAIL));
}
