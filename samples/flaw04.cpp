// Failure model 4 on a group of solid elements: once an element's plastic deformation
// reaches the maximum, mode 1 starts its deletion, mode 2 clears its stresses.
#include <cstddef>

#include "flaw04_common.hpp"
#include "zeluser/slots.hpp"

// The slot takes the whole argument list; this routine reads only part of it.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

using namespace zeluser::samples::flaw04;

// Single-precision constants of the model, used in double arithmetic.
constexpr double off_floor = static_cast<double>(0.1f);
constexpr double off_factor = static_cast<double>(0.8f);

}  // namespace

extern "C" void FLAW04(ZELUSER_FAMILY_FLAW) {
    const int n = *nel;
    if (n <= 0) return;
    const Selector pick{mat, ipm, *npropmi, uparam, /*mode_offset=*/2, /*nearest=*/true};
    const bool clear_variables = *time == 0.0;
    const int variables = *nuvar;

    Chunk chunk;
    pick.fill(chunk, 0, chunk_end(0, n));
    // Once any element of the group has mode 1, every listed element's activity factor
    // decays, whatever its own mode; so a later chunk's mode 1 counts for the first.
    const bool any_deletion = chunk.any_deletion || (n > chunk_size && pick.any_deletion(chunk_size, n));

    for (int first = 0;;) {
        if (clear_variables)
            for (int k = 0; k < variables; ++k) {
                double* column = uvar + static_cast<std::ptrdiff_t>(k) * n;
                for (int j = 0; j < chunk.count; ++j) column[chunk.element[j]] = 0.0;
            }

        if (any_deletion) {
            for (int j = 0; j < chunk.count; ++j) {
                double& o = off[chunk.element[j]];
                if (o < off_floor)
                    o = 0.0;
                else if (o < 1.0)
                    o = o * off_factor;
            }
            for (int j = 0; j < chunk.count; ++j) {
                int e = chunk.element[j];
                if (chunk.mode[j] == mode_deletion && off[e] == 1.0 && epsp[e] >= chunk.emax[j]) {
                    off[e] = off_factor;
                    *delete_flag = 1;
                }
            }
        }

        if (chunk.any_clearing)
            for (int j = 0; j < chunk.count; ++j) {
                int e = chunk.element[j];
                if (chunk.mode[j] == mode_clearing && off[e] == 1.0 && epsp[e] >= chunk.emax[j]) {
                    sigxx[e] = 0.0;
                    sigyy[e] = 0.0;
                    sigzz[e] = 0.0;
                    sigxy[e] = 0.0;
                    sigyz[e] = 0.0;
                    sigzx[e] = 0.0;
                }
            }

        first += chunk_size;
        if (first >= n) break;
        pick.fill(chunk, first, chunk_end(first, n));
    }
}
