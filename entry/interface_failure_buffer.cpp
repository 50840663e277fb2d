#include "entry/interface_failure_buffer.hpp"

namespace zeluser {
// No lock: the engine must not set it while an interface failure routine runs.
InterfaceFailureBuffer interface_failure_buffer{};
}
