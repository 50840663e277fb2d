// Stress update of the elastic user law 29 on solid elements: adds the elastic stress
// increment of the cycle to the start stresses and writes the sound speed.
//
// UPARAM layout read here: (1) A1, (2) A2 (both only printed), (3) G, the shear modulus,
// (4) lAME, the coefficient of the strain increments across a normal direction, and
// (5) A11, the coefficient along it. The sample reader LECM29 does NOT store this layout:
// it stores E/(1-nu*nu), nu*E/(1-nu*nu), G, E and nu, and returns A11 to the starter
// apart from UPARAM. When you build a law from the two samples, make the reader store
// lAME = nu*E/((1+nu)*(1-2*nu)) and A11 = (1-nu)*E/((1+nu)*(1-2*nu)) at (4) and (5), or
// change the reads below; the samples are kept as they stand.
//
// The sound speed uses A22 := A11, the uniaxial strain modulus: sqrt(A11/RHO(I)). A zero
// or negative density gives whatever the arithmetic gives; nothing is checked.
#include <cmath>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // most arguments are the engine's

extern "C" void SIGEPS29(ZELUSER_FAMILY_SIGEPS) {
    constexpr int out = zeluser::standard_output_unit;
    const double param_a1 = uparam[0];
    const double param_a2 = uparam[1];
    const double g = uparam[2];
    const double lame = uparam[3];
    const double a11 = uparam[4];
    const double a22 = a11;

    zeluser::ListRecord(out) << "( ------sigeps------)";
    zeluser::ListRecord(out) << "( UPARAM(1) =" << uparam[0] << ")";
    zeluser::ListRecord(out) << "( UPARAM(2) =" << uparam[1] << ")";
    zeluser::ListRecord(out) << "( UPARAM(3) =" << uparam[2] << ")";
    zeluser::ListRecord(out) << "( UPARAM(4) =" << uparam[3] << ")";
    zeluser::ListRecord(out) << "( UPARAM(5) =" << uparam[4] << ")";
    zeluser::ListRecord(out) << "( A1 =" << param_a1 << ")";
    zeluser::ListRecord(out) << "( A2 =" << param_a2 << ")";
    zeluser::ListRecord(out) << "( G =" << g << ")";
    zeluser::ListRecord(out) << "( lAME =" << lame << ")";
    zeluser::ListRecord(out) << "( A11 =" << a11 << ")";
    zeluser::ListRecord(out) << "( ======sigeps=======)";

    const int n = *nel;
    if (n <= 0) return;
    const double g2 = g + g;
    for (int i = 0; i < n; ++i) {
        zeluser::ListRecord(out) << "( ------sigeps------SIGNXX)";
        const double dxx = depsxx[i], dyy = depsyy[i], dzz = depszz[i];
        signxx[i] = ((a11 * dxx + sigoxx[i]) + lame * dyy) + lame * dzz;
        signyy[i] = ((sigoyy[i] + lame * dxx) + a11 * dyy) + lame * dzz;
        signzz[i] = ((sigozz[i] + lame * dxx) + lame * dyy) + a11 * dzz;
        signxy[i] = depsxy[i] * g2 + sigoxy[i];
        signyz[i] = depsyz[i] * g2 + sigoyz[i];
        signzx[i] = depszx[i] * g2 + sigozx[i];

        zeluser::ListRecord(out) << "( RHO(I)=====)" << rho[i];
        zeluser::ListRecord(out) << "( RHO0(I)=====)" << rho0[i];
        const double c = std::sqrt(a22 / rho[i]);
        zeluser::ListRecord(out) << "( SQRT(A22/RHO(I))=====)" << c;
        soundsp[i] = c;
        zeluser::ListRecord(out) << "( SOUNDSP(I)=====)" << soundsp[i];
        a52[i] = 0.0;
    }
}
