// The host services as user routines call them. Each name forwards to the host's function
// in the slot that set_callback installed; arguments and result pass through untouched.
// Services whose arguments the library does not know are declared variadic: call them
// with pointers, or cast to the prototype agreed with the host, e.g.
//   auto f = reinterpret_cast<int (*)(int*)>(&host_service_07); int r = f(&x);
#pragma once

// The library's own code and samples call the second names, as their Fortran originals
// did: a host tool that watches a service under its Fortran name sees every call.
extern "C" {
#define ZELUSER_SERVICE2(slot, name, name2, result, params) result name params; result name2 params;
#define ZELUSER_SERVICE1(slot, name, result, params) result name params;
#include "zeluser/service_list.def"
}

namespace zeluser {

// The slots of the host service table, by service name: host_stop_slot is 58.
enum ServiceSlot : int {
#define ZELUSER_SERVICE(slot, name, result, params) name##_slot = slot,
#include "zeluser/service_list.def"
};

// The number of slots in the host service table.
inline constexpr int service_count = 0
#define ZELUSER_SERVICE(slot, name, result, params) +1
#include "zeluser/service_list.def"
    ;

}  // namespace zeluser
