// The missing user routine report, apart from the rest of report.hpp: each of the several
// hundred default slot objects includes this, and a standard header here made each of them
// cost four times the compile time.
#pragma once

namespace zeluser {

// The missing user routine report of an empty slot: three lines on standard output naming
// the option, then host_stop with 2. Returns if the host does.
void report_missing_routine(const char* option_text) noexcept;

}  // namespace zeluser
