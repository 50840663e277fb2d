#include <string_view>

#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/channels/text.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "zeluser/slots.hpp"

// Runs the user window: its input file on unit 30, a scratch listing on unit 31 that is
// relayed to the host afterwards. The units are fixed, so calls must not overlap.
ZELUSER_EXPORT void ENG_USERWI(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_USERWI)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_USERWI, nullptr, nullptr);
    namespace io = zeluser::io;
    using zeluser::channel::si_unit;
    using zeluser::channel::so_unit;

    const std::string_view name = zeluser::without_trailing_blanks(
        std::string_view(file_name, *name_length > 0 ? static_cast<std::size_t>(*name_length) : 0));
    io::open_file(si_unit, name, io::Access::read_only);
    io::open_scratch(so_unit);

    int in = si_unit, listing = so_unit;
    USERWI(&in, &listing, ZELUSER_NAMES(ZELUSER_ARGS_USERWI_TAIL));

    zeluser::channel::relay(so_unit);
    io::close_unit(si_unit);
    io::close_unit(so_unit);
}
