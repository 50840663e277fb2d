// The interface failure buffer: one instance for the process, zero at load. The engine
// sets it through ENG_GET_UINTBUF_VAR; ENG_USERINT hands it to the USERINTn routines.
#pragma once
#include "zeluser/records.hpp"

namespace zeluser {
extern InterfaceFailureBuffer interface_failure_buffer;
}
