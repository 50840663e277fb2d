// Laws that do nothing, for the benchmark of `zelhost mat`'s driver (mat_driver_bench.cpp):
// law 30 on solids (LECM30, SIGEPS30) and user law 1 (LECMUSER01, LUSER01). The readers
// read no SI line and list nothing; the stress updates return at once.
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void LECM30(ZELUSER_FAMILY_LECM) {
    *nuparam = 0;
    *a6 = 0;
}
extern "C" void SIGEPS30(ZELUSER_FAMILY_SIGEPS) {}
extern "C" void LECMUSER01(ZELUSER_FAMILY_LECMUSER) {
    *static_cast<int*>(a5) = 0;
    *static_cast<int*>(a6) = 0;
}
extern "C" void LUSER01(ZELUSER_FAMILY_LUSER) {}
