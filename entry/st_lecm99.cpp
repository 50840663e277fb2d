#include "frame/channels/channels.hpp"
#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "entry/starter_user_buffer.hpp"
#include "zeluser/slots.hpp"

namespace zeluser {
StarterUserBuffer starter_user_buffer{};
}

// Reads a numbered user law: law n in 1..99 goes to LECMUSERnn with the arguments after
// the law number and the starter user buffer; any other number reads nothing. Argument 1
// is only the file number of the SI and SO files.
ZELUSER_EXPORT void ST_LECM99(ZELUSER_PARAMS(ZELUSER_ARGS_ST_LECM99)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ST_LECM99, "law", law);
    zeluser::channel::StarterFiles files(*file_number, root, *root_length, /*with_si=*/true);
    int si = zeluser::channel::si_unit, so = zeluser::channel::so_unit;
#define ZELUSER_READER_CASE_(nn, n)                                                                              \
    case n:                                                                                                   \
        LECMUSER##nn(&si, &so, ZELUSER_NAMES(ZELUSER_ARGS_LECMUSER_TAIL), &zeluser::starter_user_buffer); \
        break;
    switch (*law) {
        ZELUSER_USER_LAWS(ZELUSER_READER_CASE_, ZELUSER_READER_CASE_)
        default: break;
    }
#undef ZELUSER_READER_CASE_
}
