// Stress update of user law 30 on solid elements: von Mises plasticity with linear
// isotropic hardening, by radial return. The parameters are those LECM30 stored.
//
// Arguments the routine uses (the argument list is that of slots.hpp, family SIGEPS):
//   1 element count; 10 UPARAM; 12 current density; 21-26 strain increments (xx yy zz xy
//   yz zx); 33-38 stresses at the start of the cycle; 39-44 stresses at its end, written;
//   51 sound speed, written; 52 written with 0, as the sample law does;
//   53 the element's equivalent plastic strain, one value per element, which the engine
//      keeps from cycle to cycle.
#include <cmath>

#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // most arguments are the engine's

namespace {

double von_mises(double xx, double yy, double zz, double xy, double yz, double zx) {
    const double p = (xx + yy + zz) / 3.0;
    const double sxx = xx - p, syy = yy - p, szz = zz - p;
    return std::sqrt(1.5 * (sxx * sxx + syy * syy + szz * szz + 2.0 * (xy * xy + yz * yz + zx * zx)));
}

}  // namespace

extern "C" void SIGEPS30(ZELUSER_FAMILY_SIGEPS) {
    const double g = uparam[2], lambda = uparam[3], initial_yield = uparam[4], hardening = uparam[5];
    const double g2 = g + g;
    double* plastic_strain = static_cast<double*>(a53);

    for (int i = 0; i < *nel; ++i) {
        // Elastic trial stress.
        const double volumetric = lambda * (depsxx[i] + depsyy[i] + depszz[i]);
        double s[6] = {sigoxx[i] + volumetric + g2 * depsxx[i], sigoyy[i] + volumetric + g2 * depsyy[i],
                       sigozz[i] + volumetric + g2 * depszz[i], sigoxy[i] + g2 * depsxy[i],
                       sigoyz[i] + g2 * depsyz[i],              sigozx[i] + g2 * depszx[i]};

        // The yield stress reached so far, from the plastic strain the host keeps for the
        // element in argument 53 from one cycle to the next.
        const double yield = initial_yield + hardening * plastic_strain[i];

        const double trial = von_mises(s[0], s[1], s[2], s[3], s[4], s[5]);
        if (trial > yield) {
            // Radial return: scale the deviator back onto the grown yield surface.
            const double increment = (trial - yield) / (3.0 * g + hardening);
            const double scale = 1.0 - 3.0 * g * increment / trial;
            const double p = (s[0] + s[1] + s[2]) / 3.0;
            for (int c = 0; c < 3; ++c) s[c] = p + scale * (s[c] - p);
            for (int c = 3; c < 6; ++c) s[c] *= scale;
            plastic_strain[i] += increment;
        }
        signxx[i] = s[0];
        signyy[i] = s[1];
        signzz[i] = s[2];
        signxy[i] = s[3];
        signyz[i] = s[4];
        signzx[i] = s[5];
        soundsp[i] = std::sqrt((lambda + g2) / rho[i]);
        a52[i] = 0.0;
    }
}
