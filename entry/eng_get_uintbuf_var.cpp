/*
 * Copies the values behind the caller's pointers, none of which may be null, into the shared
 * buffer that ENG_USERINT passes to USERINT1..9.
 */
#include "frame/link/entry_points.hpp"
#include "frame/io/output.hpp"
#include "entry/interface_failure_buffer.hpp"

// Overwrites all ten fields of the interface failure buffer.
ZELUSER_EXPORT void ENG_GET_UINTBUF_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_GET_UINTBUF_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    InterfaceFailureBuffer& b = zeluser::interface_failure_buffer;
    b.integer = *integer;
    const double* values[9] = {v1, v2, v3, v4, v5, v6, v7, v8, v9};
    for (int k = 0; k < 9; ++k) b.values[k] = *values[k];
}
