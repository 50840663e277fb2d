// The starter user buffer: filled by the user law readers during ST_LECM99, copied to the
// starter by ST_GET_USERBUF_VAR. Static, zero at load, never cleared.
#pragma once
#include "zeluser/records.hpp"

namespace zeluser {
extern StarterUserBuffer starter_user_buffer;
}
