// Failure model 4 on one layer of a group of shell elements: once the layer's plastic
// deformation reaches the maximum, mode 1 starts the element's deletion; mode 2 clears the
// layer's stresses and counts the layer (once: its first user variable marks it), deleting
// the element once every layer failed.
#include <cmath>
#include <cstddef>

#include "flaw04_common.hpp"
#include "zeluser/slots.hpp"

// The slot takes the whole argument list; this routine reads only part of it.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

using namespace zeluser::samples::flaw04;

// Single-precision constant of the model, used in double arithmetic.
constexpr double off_factor = static_cast<double>(0.8f);

}  // namespace

extern "C" void FLAW04C(ZELUSER_FAMILY_FLAWC) {
    const int n = *nel;
    if (n <= 0) return;
    const Selector pick{mat, ipm, *npropmi, uparam, /*mode_offset=*/1, /*nearest=*/false};
    const bool clear_counters = *time == 0.0;
    const bool has_variables = *nuvar > 0;
    const double layers = static_cast<double>(*nlay);

    // Every action here touches elements of its own mode only, so each chunk stands alone.
    Chunk chunk;
    for (int first = 0; first < n; first += chunk_size) {
        pick.fill(chunk, first, chunk_end(first, n));

        if (clear_counters)
            for (int j = 0; j < chunk.count; ++j) {
                int e = chunk.element[j];
                nfail[e] = 0.0;
                if (has_variables) uvar[e] = 0.0;
            }

        if (chunk.any_deletion)
            for (int j = 0; j < chunk.count; ++j) {
                int e = chunk.element[j];
                if (chunk.mode[j] == mode_deletion && off[e] == 1.0 && epsp[e] >= chunk.emax[j]) off[e] = off_factor;
            }

        if (chunk.any_clearing)
            for (int j = 0; j < chunk.count; ++j) {
                int e = chunk.element[j];
                if (chunk.mode[j] == mode_clearing && off[e] == 1.0 && epsp[e] >= chunk.emax[j]) {
                    // A failed layer stays failed and is called again every cycle: its first
                    // user variable marks it counted, so that it is counted once. Without user
                    // variables there is nothing to tell it by, and every call counts.
                    const bool counted = has_variables && uvar[e] != 0.0;
                    if (!counted) {
                        nfail[e] = nfail[e] + 1.0;
                        if (has_variables) uvar[e] = 1.0;
                    }
                    sigxx[e] = 0.0;
                    sigyy[e] = 0.0;
                    sigxy[e] = 0.0;
                    sigyz[e] = 0.0;
                    sigzx[e] = 0.0;
                    // The count taken as a whole number; compared in double, so no value is out of range.
                    if (!counted && std::trunc(nfail[e]) == layers) off[e] = off_factor;
                }
            }
    }
}
