// The table a host hands to set_callback, made one way for the reference host, the
// benchmarks and the fuzzers: every slot filled, the three services the library itself
// calls at their slots.
#pragma once
#include <array>
#include <utility>

#include "zeluser/services.hpp"

namespace zelhost {

using ServiceTable = std::array<void*, zeluser::service_count>;

// The services the library's own code calls.
struct OwnServices {
    int (*thread_index)();
    void (*write_line)(char* line, int* length, int capacity);
    void (*stop)(int* code);
};

namespace detail {
template <template <int> class PerSlot, int... Slot>
ServiceTable per_slot_table(std::integer_sequence<int, Slot...>) {
    return {reinterpret_cast<void*>(&PerSlot<Slot>::service)...};
}
}  // namespace detail

// Slot k holds PerSlot<k>::service, so that each service knows its slot.
template <template <int> class PerSlot>
ServiceTable service_table() {
    return detail::per_slot_table<PerSlot>(std::make_integer_sequence<int, zeluser::service_count>{});
}

// `table` with the services the library's own code calls at their slots.
inline ServiceTable with_own_services(ServiceTable table, const OwnServices& own) {
    table[zeluser::host_thread_index_slot] = reinterpret_cast<void*>(own.thread_index);
    table[zeluser::host_write_line_slot] = reinterpret_cast<void*>(own.write_line);
    table[zeluser::host_stop_slot] = reinterpret_cast<void*>(own.stop);
    return table;
}

}  // namespace zelhost
