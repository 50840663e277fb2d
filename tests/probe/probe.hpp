// The probe: a user routine placed in the slot USER_SENS1 of a test build of the library.
// ENG_USER_SENS(29, &probe) hands it this request, and it calls the library's internal
// service entry points as a user routine would.
#pragma once
#include "zeluser/services.hpp"

enum class ProbeOp : int {
    call_every_service = 1,  // results[k] = first and second entry point of slot k, called with no arguments
    call_mixed_arguments,    // calls slot `slot` with 8 integers and 4 doubles, keeps the double result
    write_then_call,         // writes `text` to standard output, then calls slot `slot` like call_mixed_arguments
    call_read_service,       // calls host_service_67 with pointers to ints[0..2]
};

struct Probe {
    ProbeOp op;
    int slot;
    long long results[zeluser::service_count][2];  // -1 where a slot has no second entry point
    double double_result;
    int ints[3];
    char text[64];
};

// The mixed argument list of call_mixed_arguments and the values it passes.
using MixedService = double (*)(int, double, long long, double, int, double, int, double, int, int, int, int);
inline constexpr int mixed_ints[8] = {1, -2, 3, -4, 5, -6, 7, -8};
inline constexpr double mixed_doubles[4] = {0.5, -1.25, 3.0e300, -7.0e-300};
