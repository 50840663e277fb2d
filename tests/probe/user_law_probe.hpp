// What the user law probes of the probe build report back: each probe routine takes the
// addresses of the structures below through arguments it is handed on, so a test sees
// which addresses reached which position.
#pragma once
#include "zeluser/records.hpp"

// The addresses a probe routine received, in its own argument order, and, for a reader,
// the unit numbers its first two arguments held.
struct ArgumentTrace {
    int count = 0;
    const void* args[24] = {};
    int units[2] = {0, 0};
};

// LUSER24 and LUSER44: the sum of 1..nel after writing k into scratch position k.
struct ScratchTrace {
    ArgumentTrace trace;
    double sum = -1;
};
