// Replacement user law routines of the probe build for the user law tests:
//   LUSER07 / LUSER07C   list their arguments (into the ArgumentTrace at argument 2) and
//                        act as a small law on the record (see below);
//   LUSER23, LUSER45,    list their arguments and copy the record they got into the
//   LUSER23C, LUSER24C   record at argument 3;
//   LUSER24, LUSER44     list their arguments and fill the scratch array (ScratchTrace);
//   LECMUSER07           lists its arguments (ArgumentTrace at argument 3), copies the
//                        StarterUserBuffer at argument 4, if any, into the starter user
//                        buffer and echoes the SI file into the SO file.
#include <initializer_list>

#include "probe/user_law_probe.hpp"
#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

void list_arguments(void* to, std::initializer_list<const void*> args) {
    if (!to) return;
    auto& trace = *static_cast<ArgumentTrace*>(to);
    trace.count = 0;
    for (const void* a : args) trace.args[trace.count++] = a;
}

template <class Record>
void copy_record(void* to, const Record* record) {
    if (to) *static_cast<Record*>(to) = *record;
}

void fill_scratch(void* to, int elements, double* scratch) {
    double sum = 0;
    for (int k = 0; k < elements; ++k) {
        scratch[k] = k + 1;
        sum += scratch[k];
    }
    if (to) static_cast<ScratchTrace*>(to)->sum = sum;
}

}  // namespace

#define SOLID_ARGS nel, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20
#define SHELL_ARGS a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21

// Adds 1 to all values of V51..V62 and writes V63(k) = 1000*H1 + k.
extern "C" void LUSER07(ZELUSER_FAMILY_LUSER) {
    list_arguments(a2, {SOLID_ARGS, record});
    for (int f = 50; f < 62; ++f)
        for (double& x : record->v[f]) x += 1;
    for (int k = 0; k < zeluser_record_capacity; ++k) record->v[62][k] = 1000.0 * record->h[0] + k;
}

extern "C" void LUSER23(ZELUSER_FAMILY_LUSER) {
    list_arguments(a2, {SOLID_ARGS, record});
    copy_record(a3, record);
}

extern "C" void LUSER45(ZELUSER_FAMILY_LUSER) {
    list_arguments(a2, {SOLID_ARGS, record});
    copy_record(a3, record);
}

extern "C" void LUSER24(ZELUSER_FAMILY_LUSER_SCRATCH) {
    list_arguments(a2, {nel, a2, a3, a4, a5, a6, a7, a8, a9, a10, scratch, a12, a13, a14, a15, a16, a17, a18, a19,
                        a20, a21});
    fill_scratch(a2, *nel, scratch);
}

extern "C" void LUSER44(ZELUSER_FAMILY_LUSER_SCRATCH) {
    list_arguments(a2, {nel, a2, a3, a4, a5, a6, a7, a8, a9, a10, scratch, a12, a13, a14, a15, a16, a17, a18, a19,
                        a20, a21});
    fill_scratch(a2, *nel, scratch);
}

// Adds 1 to all values of V11, V37, V38..V47 and V49 and writes V48(k) = 1000*H1 + k.
extern "C" void LUSER07C(ZELUSER_FAMILY_LUSERC) {
    list_arguments(a2, {SHELL_ARGS, record});
    for (int f : {10, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48})
        for (double& x : record->v[f]) x += 1;
    for (int k = 0; k < zeluser_record_capacity; ++k) record->v[47][k] = 1000.0 * record->h[0] + k;
}

extern "C" void LUSER23C(ZELUSER_FAMILY_LUSERC) {
    list_arguments(a2, {SHELL_ARGS, record});
    copy_record(a3, record);
}

extern "C" void LUSER24C(ZELUSER_FAMILY_LUSERC) {
    list_arguments(a2, {SHELL_ARGS, record});
    copy_record(a3, record);
}

extern "C" void LECMUSER07(ZELUSER_FAMILY_LECMUSER) {
    list_arguments(a3, {si_unit, so_unit, a3, a4, a5, a6, a7, a8, a9, a10, buffer});
    if (a3) {
        auto& trace = *static_cast<ArgumentTrace*>(a3);
        trace.units[0] = *si_unit;
        trace.units[1] = *so_unit;
    }
    if (a4) *buffer = *static_cast<const StarterUserBuffer*>(a4);
    std::string_view record;
    while (zeluser::read_record(*si_unit, record)) zeluser::FormattedWrite(*so_unit).a("> ").a(record);
}
