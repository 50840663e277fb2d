#pragma once

namespace zeluser {

// The missing user routine report of an empty slot: three lines on standard output naming
// the option, then host_stop with 2. Returns if the host does.
void report_missing_routine(const char* option_text) noexcept;

}  // namespace zeluser
