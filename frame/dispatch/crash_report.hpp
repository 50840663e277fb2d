// The report of a user routine that crashes, throws or ends the process: the held standard
// output of every thread is written out, then one line says what happened and where.
#pragma once

namespace zeluser {

// Installs the fatal signal handlers (a vectored exception handler on Windows), the
// terminate handler and the exit handler, chaining whatever the host had. Called by every
// set_callback; a handler already ours is left as it is.
void install_crash_report() noexcept;

}  // namespace zeluser
