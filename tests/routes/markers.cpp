// Every slot a route of zeluser/route_list.def reaches, filled with a routine that tells the
// host its own name and nothing else, as one relayed line: the route test sees which slot
// a call reached. The markers take no parameters (C linkage; they read none of what the
// entry point hands on), so one definition serves every family, and this file does not
// include slots.hpp.
#include <cstring>

#include "zeluser/services.hpp"

namespace {

void reached(const char* slot) noexcept {
    char line[500];
    int length = static_cast<int>(std::strlen(slot));
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, slot, static_cast<std::size_t>(length));
    host_write_line_(line, &length, static_cast<int>(sizeof line));
}

}  // namespace

#define ZELUSER_MARKER_(slot) \
    extern "C" void slot() { reached(#slot); }
#define ZELUSER_ROUTE(entry, number, slot) ZELUSER_MARKER_(slot)
#define ZELUSER_ROUTE_OTHERS(entry, slot) ZELUSER_MARKER_(slot)
#include "zeluser/route_list.def"
