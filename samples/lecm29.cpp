// Reader of the elastic user law 29: Young's modulus E and Poisson's ratio nu from one
// record "(2F20.0)", checked, turned into the law's parameters and listed.
//
// UPARAM layout stored here: (1) E/(1-nu*nu), (2) nu*E/(1-nu*nu), (3) G = 0.5*E/(1+nu),
// (4) E, (5) nu; A11 = (1-nu)*E/((1+nu)*(1-2*nu)) goes back through argument 10 only.
// The sample stress update SIGEPS29 does NOT read this layout: it takes (3) as G, (4) as
// the Lame coefficient lAME and (5) as A11. When you build a law from the two samples,
// store lAME and A11 at (4) and (5) here, or change the reads there; the samples are kept
// as they stand.
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // arguments 7 and 8 are the starter's

namespace {
constexpr std::string_view e_label = "E . . . . . . . . . . . . . . . . . . .=";
constexpr std::string_view nu_label = "NU. . . . . . . . . . . . . . . . . . .=";
static_assert(e_label.size() == 40 && nu_label.size() == 40);
}  // namespace

extern "C" void LECM29(ZELUSER_FAMILY_LECM) {
    constexpr int out = zeluser::standard_output_unit;
    zeluser::ListRecord(out) << "BEGIN LECM";

    double e, nu;
    {
        zeluser::FormattedRead in(*si_unit);
        e = in.f(20);
        nu = in.f(20);
    }
    const double a11 = ((1.0 - nu) * e / (nu + 1.0)) / (1.0 - (nu + nu));

    // A nu that is not a number passes, as the comparisons say.
    if (nu < 0.0 || nu >= 0.5) zeluser::ListRecord(*so_unit) << "** ERROR : WRONG NU VALUE";

    // The values are formed whether or not UPARAM can take them, so that the trace below
    // never reads UPARAM beyond the capacity the starter granted.
    const double d = 1.0 - nu * nu;
    const double values[5] = {e / d, (nu * e) / d, (0.5 * e) / (1.0 + nu), e, nu};
    *nuparam = 5;
    if (*maxuparam < 5) {
        zeluser::ListRecord(*so_unit) << "** ERROR : NUPARAM GT MAXUPARAM";
        zeluser::ListRecord(*so_unit) << "      NUPARAM =" << 5 << " MAXUPARAM =" << *maxuparam;
    } else {
        for (int k = 0; k < 5; ++k) uparam[k] = values[k];
    }

    zeluser::ListRecord(out) << "( ------lecm------)";
    zeluser::ListRecord(out) << "( UPARAM(1) =" << values[0] << ")";
    zeluser::ListRecord(out) << "( UPARAM(2) =" << values[1] << ")";
    zeluser::ListRecord(out) << "( UPARAM(3) =" << values[2] << ")";
    zeluser::ListRecord(out) << "( UPARAM(4) =" << values[3] << ")";
    zeluser::ListRecord(out) << "( UPARAM(5) =" << values[4] << ")";
    zeluser::ListRecord(out) << "E1    =" << e;
    zeluser::ListRecord(out) << "NU1    =" << nu;
    zeluser::ListRecord(out) << "UPARAM(4)    =" << values[3];
    zeluser::ListRecord(out) << "G1    =" << values[4];

    *a6 = 7;
    *a9 = 0;
    *a10 = a11;

    zeluser::FormattedWrite(*so_unit)
        .x(5).a("  ELASTIC USER LAW 29").slash()
        .x(5).a("  ------------------ ").slash()
        .slash();
    zeluser::FormattedWrite(*so_unit)
        .x(5).a(e_label).e(e, 12, 4).slash()
        .x(5).a(nu_label).e(nu, 12, 4).slash()
        .slash();
}
