"""The calibration example (examples/python/calibrate.py) on examples/von_mises's law 30,
which ZELUSER_EXAMPLE names (a library built from its sources)."""
import os
import sys

import numpy as np
import pytest

import zeluser

EXAMPLE = os.environ.get("ZELUSER_EXAMPLE", "")
SOURCE = os.environ.get("ZELUSER_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "examples", "python"))
calibrate = pytest.importorskip("calibrate")


@pytest.fixture(scope="module")
def library():
    if not EXAMPLE:
        pytest.skip("ZELUSER_EXAMPLE names no library of the example law")
    return zeluser.Library(EXAMPLE)


def test_a_curve_without_noise_gives_its_parameters_back(library):
    made = calibrate.CURVE_MADE_WITH
    strain = np.concatenate([np.linspace(0, 0.03, 61)[1:], np.linspace(0.03, 0.0275, 6)[1:]])
    stress = calibrate.simulate(library, strain, made["E"], made["yield"], made["H"])
    found, fit = calibrate.calibrate(library, strain, stress)
    assert fit.success
    for name in made:
        assert found[name] == pytest.approx(made[name], rel=1e-6), name
    assert np.abs(fit.fun).max() < 1e-5


def test_the_shipped_curve_calibrates_within_the_stated_tolerance(library, capsys):
    assert calibrate.main(["--library", EXAMPLE]) == 0
    assert capsys.readouterr().out.splitlines()[-1] == "calibrated within 0.01: yes"
