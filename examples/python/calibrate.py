#!/usr/bin/env python3
"""Calibrates law 30 of examples/von_mises (von Mises plasticity with linear isotropic
hardening) against a measured stress-strain curve with scipy.optimize.least_squares.

The curve (measured.csv: strain and stress of a uniaxial tensile test, loaded to 3 % and
unloaded to 2.75 %, 130 points) is matched by Young's modulus E, the initial yield stress and the
hardening modulus H; Poisson's ratio, which a uniaxial curve does not show, is taken as
given. Each evaluation runs the law under uniaxial stress (the lateral stresses held at 0
by the driver's Newton iteration) at the curve's strains.

    calibrate.py [--library LIB] [--curve CSV] [--tolerance REL]

Exits 0 when the fit is within the tolerance: every parameter within REL (default 1 %)
of the values the curve was made with (CURVE_MADE_WITH), which a real calibration would not
know, and the RMS residual no more than twice the curve's noise; 1 otherwise.
"""
import argparse
import os
import sys

import numpy as np
from scipy.optimize import least_squares

import zeluser

HERE = os.path.dirname(os.path.abspath(__file__))
NU = 0.3
# measured.csv came from this law with these values (MPa) and a noise of 1 MPa standard
# deviation (NumPy's default_rng(27)): they are what the fit should find.
CURVE_MADE_WITH = {"E": 205000.0, "yield": 320.0, "H": 1800.0}
NOISE = 1.0


def si(e, yield_stress, hardening):
    return [zeluser.si_line(e, NU), zeluser.si_line(yield_stress, hardening)]


def simulate(library, strain, e, yield_stress, hardening):
    point = library.point(30, si(e, yield_stress, hardening), density=7.8e-9, state=["53"])
    result = point.run(strain={"xx": strain}, stress={"yy": 0.0, "zz": 0.0})
    return result["sig_xx"]


def calibrate(library, strain, stress, start=(150000.0, 200.0, 500.0)):
    """E, the yield stress and H that fit `stress` at `strain`; and least_squares' result."""
    # Parameters scaled to about 1, so that the finite-difference steps suit all three.
    scale = np.array([1e5, 100.0, 1000.0])

    def residuals(x):
        e, yield_stress, hardening = x * scale
        return simulate(library, strain, e, yield_stress, hardening) - stress

    fit = least_squares(residuals, np.array(start) / scale, bounds=([0.1, 0.1, 0.0], [10.0, 10.0, 100.0]),
                        x_scale="jac", diff_step=1e-6, xtol=1e-12, ftol=1e-12)
    e, yield_stress, hardening = fit.x * scale
    return {"E": e, "yield": yield_stress, "H": hardening}, fit


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default=zeluser.default_library(),
                        help="a library with examples/von_mises's law 30 (default: the one built with the module)")
    parser.add_argument("--curve", default=os.path.join(HERE, "measured.csv"))
    parser.add_argument("--tolerance", type=float, default=1e-2, help="relative, on each parameter")
    args = parser.parse_args(argv)

    library = zeluser.Library(args.library)
    measured = np.genfromtxt(args.curve, delimiter=",", names=True)
    strain, stress = measured["strain"], measured["stress"]
    found, fit = calibrate(library, strain, stress)
    rms = float(np.sqrt(np.mean(fit.fun ** 2)))
    print("least_squares: %s after %d evaluations" % (fit.message, fit.nfev))
    worst = 0.0
    for name, value in found.items():
        error = abs(value / CURVE_MADE_WITH[name] - 1)
        worst = max(worst, error)
        print("%-5s %12.6g (curve made with %g; relative error %.2e)" % (name, value, CURVE_MADE_WITH[name], error))
    print("RMS residual %.3f MPa over %d points (noise %.1f MPa)" % (rms, len(strain), NOISE))
    ok = fit.success and worst <= args.tolerance and rms <= 2 * NOISE
    print("calibrated within %.2g: %s" % (args.tolerance, "yes" if ok else "NO"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
