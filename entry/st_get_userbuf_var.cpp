#include <cstring>

#include "frame/link/entry_points.hpp"
#include "frame/io/output.hpp"
#include "entry/starter_user_buffer.hpp"

// Hands the starter a copy of the starter user buffer: its integer and its 500 raw bytes.
ZELUSER_EXPORT void ST_GET_USERBUF_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ST_GET_USERBUF_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    *integer = zeluser::starter_user_buffer.integer;
    std::memcpy(bytes, zeluser::starter_user_buffer.bytes, sizeof zeluser::starter_user_buffer.bytes);
}
