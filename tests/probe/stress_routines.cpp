// User routines of the probe build for the stress, process and fault tests: RUSER31 and
// USERINT9 write lines to their scratch unit, LUSER77 and LUSER77C compute from the law
// user variable record they are handed. Every value depends on the calling thread's data,
// so a line or a record of another thread shows.
#include <cstdint>
#include <string>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Argument 1 is the request: {line count, tag, line length, last character}. With length
// 0 each line is list-directed "RUSER31 UNIT u TAG t LINE k"; otherwise it is "L", k in
// eight digits, 'x' up to the length and the last character (unless it is negative) in
// place of the last 'x'. An empty line ends the lines.
extern "C" void RUSER31(ZELUSER_FAMILY_RUSER) {
    const auto* request = static_cast<const std::int32_t*>(a1);
    const int count = request[0], tag = request[1], length = request[2], last = request[3];
    std::string line;
    for (int k = 0; k < count; ++k) {
        if (length <= 0) {
            zeluser::ListRecord(*unit) << "RUSER31 UNIT" << *unit << "TAG" << tag << "LINE" << k;
            continue;
        }
        line = "L" + std::string(8 - std::to_string(k).size(), '0') + std::to_string(k);
        line.resize(static_cast<std::size_t>(length), 'x');
        if (last >= 0) line.back() = static_cast<char>(last);
        zeluser::write_record(*unit, line);
    }
    zeluser::write_record(*unit, "");
}

// Argument 1 is a tag; one line with the unit and the tag. The interface failure buffer
// is left alone, so calls on several threads may overlap.
extern "C" void USERINT9(ZELUSER_FAMILY_USERINT) {
    zeluser::ListRecord(*unit) << "USERINT9 UNIT" << *unit << "TAG" << *static_cast<const std::int32_t*>(a1);
}

// V63 = H1 + V1 + V22 + V50 and V51 negated, element by element over the whole record.
extern "C" void LUSER77(ZELUSER_FAMILY_LUSER) {
    for (int i = 0; i < zeluser_record_capacity; ++i) {
        record->v[62][i] = record->h[0] + record->v[0][i] + record->v[21][i] + record->v[49][i];
        record->v[50][i] = -record->v[50][i];
    }
}

// V48 = H1 + H5 + V1 + V22 + V37 and V49 negated.
extern "C" void LUSER77C(ZELUSER_FAMILY_LUSERC) {
    for (int i = 0; i < zeluser_record_capacity; ++i) {
        record->v[47][i] = record->h[0] + record->h[4] + record->v[0][i] + record->v[21][i] + record->v[36][i];
        record->v[48][i] = -record->v[48][i];
    }
}
