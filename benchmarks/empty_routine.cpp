// The target of the plain indirect call the dispatch is compared with: a law routine of
// 54 arguments that does nothing, in a file of its own so the caller cannot see into it.
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void bench_empty_law_routine(ZELUSER_FAMILY_SIGEPS) {}
