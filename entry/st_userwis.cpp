#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Reads the user window's input. There is one window, so the files always carry number 1.
ZELUSER_EXPORT void ST_USERWIS(ZELUSER_PARAMS(ZELUSER_ARGS_ST_USERWIS)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_USERWIS, nullptr, nullptr);
    zeluser::channel::StarterFiles files(1, root, *root_length);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
    USERWIS(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_USERWIS_TAIL));
}
