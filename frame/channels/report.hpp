#pragma once
#include <initializer_list>
#include <string_view>

#include "frame/channels/missing_routine.hpp"

namespace zeluser {

// The library's error report: "** ERROR IN USER LIBRARY SDK" and then `lines`, each a
// record on standard output, then host_stop with 2. Returns if the host does.
void report_error_and_stop(std::initializer_list<std::string_view> lines) noexcept;

}  // namespace zeluser
