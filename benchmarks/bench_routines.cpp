// Slot routines of the benchmark build of the library: routines that print 1 or 10 lines
// of 60 characters to the engine scratch unit they are given, and a law routine that does
// nothing, so that a benchmark sees the relay and the dispatch and nothing else.
//   SUSER30, RUSER30, USERINT2 (ENG_USERINT type 30): 1 line
//   SUSER31, RUSER31, USERINT3 (ENG_USERINT type 31): 10 lines
//   SIGEPS30: returns at once
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// 60 characters, the same text the Fortran baseline writes.
constexpr std::string_view line60 = "ELEMENT GROUP TRACE LINE OF SIXTY CHARACTERS 0123456789ABCDE";
static_assert(line60.size() == 60);

// WRITE(UNIT,'(A)') LINE, n times.
void print(int unit, int n) {
    for (int k = 0; k < n; ++k) zeluser::FormattedWrite(unit).a(line60);
}

}  // namespace

extern "C" void SUSER30(ZELUSER_FAMILY_SUSER) { print(*unit, 1); }
extern "C" void SUSER31(ZELUSER_FAMILY_SUSER) { print(*unit, 10); }
extern "C" void RUSER30(ZELUSER_FAMILY_RUSER) { print(*unit, 1); }
extern "C" void RUSER31(ZELUSER_FAMILY_RUSER) { print(*unit, 10); }
extern "C" void USERINT2(ZELUSER_FAMILY_USERINT) { print(*unit, 1); }
extern "C" void USERINT3(ZELUSER_FAMILY_USERINT) { print(*unit, 10); }
extern "C" void SIGEPS30(ZELUSER_FAMILY_SIGEPS) {}
