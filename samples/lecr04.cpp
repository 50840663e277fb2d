// Reader of user failure model 4: the maximum plastic deformation and the shell and solid
// failure modes, one record "(F20.0,2I10)".
#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

// The slot takes the whole argument list; this routine reads only part of it.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void LECR04(ZELUSER_FAMILY_LECR) {
    double emax;
    int shell_mode, solid_mode;
    {
        zeluser::FormattedRead in(*si_unit);
        emax = in.f(20);
        shell_mode = in.i(10);
        solid_mode = in.i(10);
    }
    // Blank fields read as 0 and take the defaults; 1.0E30 is a single-precision constant.
    if (emax == 0.0) emax = static_cast<double>(1.0e30f);
    if (shell_mode == 0) shell_mode = 1;
    if (solid_mode == 0) solid_mode = 1;

    uparam[0] = emax;
    uparam[1] = static_cast<double>(shell_mode);
    uparam[2] = static_cast<double>(solid_mode);
    *nuparam = 3;
    // One user variable per layer when failed layers are counted: the shell routine marks
    // a counted layer there.
    *a6 = shell_mode == 2 ? 1 : 0;
    *a9 = 0;

    zeluser::FormattedWrite(*so_unit)
        .x(5).a("        PARAMETER                       ").slash()
        .x(5).a("  -----------------------------         ").slash()
        .x(5).a("MAX PLASTIC DEFORMATION        .. . . . . =").e(emax, 12, 4).slash()
        .slash();

    if (shell_mode == 1)
        zeluser::write_record(*so_unit, "   SHELL ELEMENT DELETION ");
    else if (shell_mode == 2)
        zeluser::write_record(*so_unit, "    SHELL TENSOR STRESS OF LAYER WILL BE VANISHED ");

    if (solid_mode == 1)
        zeluser::write_record(*so_unit, "   SOLID ELEMENT  DELETION ");
    else if (solid_mode == 2)
        zeluser::write_record(*so_unit, "    DEVIATORIC STRESS WILL BE VANISHED ");
}
