// User routines of the probe build: they replace slots of the library, which proves the
// replacement mechanism, and reach the internal service entry points as user code would.
#include <cstring>

#include "probe.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

namespace {

using Nullary = long long (*)();

struct EntryPair {
    void* first;
    void* second;
};

const EntryPair entry_points[zeluser::service_count] = {
#define ZELUSER_SERVICE2(slot, name, name2, result, params) {reinterpret_cast<void*>(&name), reinterpret_cast<void*>(&name2)},
#define ZELUSER_SERVICE1(slot, name, result, params) {reinterpret_cast<void*>(&name), nullptr},
#include "zeluser/service_list.def"
};

double call_mixed(int slot) {
    auto f = reinterpret_cast<MixedService>(entry_points[slot].second ? entry_points[slot].second : entry_points[slot].first);
    const int* i = mixed_ints;
    const double* d = mixed_doubles;
    return f(i[0], d[0], i[1], d[1], i[2], d[2], i[3], d[3], i[4], i[5], i[6], i[7]);
}

}  // namespace

extern "C" void USER_SENS1(void* a1) {
    Probe& p = *static_cast<Probe*>(a1);
    switch (p.op) {
        case ProbeOp::call_every_service:
            for (int k = 0; k < zeluser::service_count; ++k) {
                if (k == 67) {  // takes three arguments and prints; see call_read_service
                    p.results[k][0] = p.results[k][1] = -1;
                    continue;
                }
                p.results[k][0] = reinterpret_cast<Nullary>(entry_points[k].first)();
                p.results[k][1] = entry_points[k].second ? reinterpret_cast<Nullary>(entry_points[k].second)() : -1;
            }
            break;
        case ProbeOp::call_mixed_arguments:
            p.double_result = call_mixed(p.slot);
            break;
        case ProbeOp::write_then_call:
            zeluser::ListRecord(zeluser::standard_output_unit) << p.text;
            p.double_result = call_mixed(p.slot);
            break;
        case ProbeOp::call_read_service:
            p.results[67][0] = reinterpret_cast<long long (*)(void*, void*, void*)>(reinterpret_cast<void*>(&host_service_67))(
                &p.ints[0], &p.ints[1], &p.ints[2]);
            break;
    }
}

// Echoes every SI record into the SO file, each behind "> ".
extern "C" void LECSEN_USR2(int* si_unit, int* so_unit) {
    std::string_view record;
    while (zeluser::read_record(*si_unit, record)) {
        zeluser::FormattedWrite(*so_unit).a("> ").a(record);
    }
}

// Reads one record as (F20.0,I10) and lists both values, list-directed, in the SO file.
extern "C" void LECSEN_USR3(int* si_unit, int* so_unit) {
    zeluser::FormattedRead in(*si_unit);
    double value = in.f(20);
    int count = in.i(10);
    zeluser::ListRecord(*so_unit) << "VALUE =" << value << "COUNT =" << count;
}
