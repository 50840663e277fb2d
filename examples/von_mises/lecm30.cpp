// Reader of user law 30, von Mises plasticity with linear isotropic hardening: two records
// "(2F20.0)" of the SI file, E and nu, then the initial yield stress and the hardening
// modulus, in consistent units (with mm, t and s: MPa).
//
// UPARAM layout, read back by SIGEPS30 in sigeps30.cpp:
//   (1) E  (2) nu  (3) G, the shear modulus  (4) lambda, Lame's first parameter
//   (5) the initial yield stress  (6) the hardening modulus H (yield stress rise per unit
//   of equivalent plastic strain)
#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // arguments 7 and 8 are the starter's

extern "C" void LECM30(ZELUSER_FAMILY_LECM) {
    double e, nu, yield, hardening;
    {
        zeluser::FormattedRead in(*si_unit);
        e = in.f(20);
        nu = in.f(20);
    }
    {
        zeluser::FormattedRead in(*si_unit);
        yield = in.f(20);
        hardening = in.f(20);
    }
    const double g = e / (2.0 * (1.0 + nu));
    const double lambda = nu * e / ((1.0 + nu) * (1.0 - 2.0 * nu));

    // A reader lists what is wrong and carries on; the starter reads the listing.
    if (!(e > 0.0)) zeluser::ListRecord(*so_unit) << "** ERROR : E MUST BE POSITIVE";
    if (!(nu >= 0.0 && nu < 0.5)) zeluser::ListRecord(*so_unit) << "** ERROR : WRONG NU VALUE";
    if (!(yield > 0.0)) zeluser::ListRecord(*so_unit) << "** ERROR : YIELD STRESS MUST BE POSITIVE";
    if (!(hardening >= 0.0)) zeluser::ListRecord(*so_unit) << "** ERROR : HARDENING MODULUS MUST NOT BE NEGATIVE";

    *nuparam = 6;
    if (*maxuparam < 6) {
        zeluser::ListRecord(*so_unit) << "** ERROR : NUPARAM GT MAXUPARAM";
    } else {
        const double values[6] = {e, nu, g, lambda, yield, hardening};
        for (int k = 0; k < 6; ++k) uparam[k] = values[k];
    }
    // The starter's own values, set as the sample reader LECM29 sets them: argument 10 is
    // the stiffness of uniaxial strain.
    *a6 = 7;
    *a9 = 0;
    *a10 = lambda + 2.0 * g;

    zeluser::FormattedWrite(*so_unit)
        .x(5).a("  VON MISES USER LAW 30, LINEAR HARDENING").slash()
        .x(5).a("  --------------------------------------- ").slash()
        .slash();
    zeluser::FormattedWrite(*so_unit)
        .x(5).a("YOUNG'S MODULUS . . . . . . . . . . . .=").e(e, 12, 4).slash()
        .x(5).a("POISSON'S RATIO . . . . . . . . . . . .=").e(nu, 12, 4).slash()
        .x(5).a("INITIAL YIELD STRESS. . . . . . . . . .=").e(yield, 12, 4).slash()
        .x(5).a("HARDENING MODULUS . . . . . . . . . . .=").e(hardening, 12, 4).slash()
        .slash();
}
