// The user law of the record benchmark: a small elastic update in the record, one pass
// over the group, as a user law would do it.
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// V51..V56 = V37..V42 + 2 * 80000 * V22..V27; V63 = a constant sound speed.
extern "C" void LUSER01(ZELUSER_FAMILY_LUSER) {
    const int n = *nel < zeluser_record_capacity ? *nel : zeluser_record_capacity;
    const double two_g = 160000.0;
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < n; ++k) record->v[50 + c][k] = record->v[36 + c][k] + two_g * record->v[21 + c][k];
    for (int k = 0; k < n; ++k) record->v[62][k] = 5000.0;
}
