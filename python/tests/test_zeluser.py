"""Tests of the Python module against the driver's fixture laws (tests/mat/fixture/).

ZELUSER_FIXTURE names the fixture library (von Mises law 30, misbehaving law 31) and
ZELUSER_SOURCE the source tree; CTest sets both.
"""
import os

import numpy as np
import pytest

import zeluser

FIXTURE = os.environ.get("ZELUSER_FIXTURE", "")
SOURCE = os.environ.get("ZELUSER_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
TESTS = os.path.join(SOURCE, "tests", "mat")
STEEL = zeluser.si_line(210000.0, 0.3, 250.0, 10000.0)
# The cyclic loading of tests/mat/vm_cyclic.toml, as blocks.
CYCLIC = [
    {"times": [0.0, 1.0], "steps": 40, "xx": {"strain": [0.0, 0.004]}, "yy": {"stress": [0.0, 0.0]},
     "zz": {"stress": [0.0, 0.0]}},
    {"times": [0.0, 1.0, 2.0], "steps": 80, "repeat": 2, "xx": {"strain": [0.004, -0.004, 0.004]},
     "yy": {"stress": [0.0, 0.0, 0.0]}, "zz": {"stress": [0.0, 0.0, 0.0]}},
]


@pytest.fixture(scope="module")
def fixture():
    if not FIXTURE:
        pytest.skip("ZELUSER_FIXTURE names no fixture library")
    return zeluser.Library(FIXTURE)


def von_mises(lib, **options):
    return lib.point(30, STEEL, density=7800.0, state=["53:2"], **options)


def misbehaving(lib, mode, fpe=False):
    # Law 31 misbehaves from time 2.5e-6 on: at step 3 of 1e-6 each.
    return lib.point(31, zeluser.si_line(mode, 2.5e-6), state=["53"], fpe=fpe)


def test_library_identity_and_families(fixture):
    assert fixture.identity_code == 20261222
    assert zeluser.families() == ["solid", "shell", "user-solid", "user-shell"]


def test_point_runs_the_test_files_loading_bit_for_bit(fixture):
    """The same loading as a test file, as blocks and as arrays: the driver's rows, unchanged."""
    test = fixture.run_test(os.path.join(TESTS, "vm_cyclic.toml"))
    assert test.passed, test.checks
    assert [c.passed for c in test.checks] == [True, True]
    blocks = von_mises(fixture).run(blocks=CYCLIC)
    assert blocks.columns == test.result.columns
    np.testing.assert_array_equal(blocks.values, test.result.values)
    # The same steps as NumPy arrays of total strain and imposed stress, at the same times.
    strain = blocks["eps_xx"]
    arrays = von_mises(fixture).run(strain={"xx": strain}, stress={"yy": 0.0, "zz": 0.0}, times=blocks["time"])
    np.testing.assert_allclose(arrays["sig_xx"], blocks["sig_xx"], rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(arrays["state_53_1"], blocks["state_53_1"], rtol=1e-12, atol=1e-15)


# Test files of other families and the same run as a point: (file, point, loading).
FAMILIES = [
    ("shell_plane_stress.toml", dict(law=30, family="shell"), dict(path="uniaxial-stress", steps=10, increment=1e-4)),
    ("vm_user_law.toml", dict(law=7, family="user-solid", state=["V57", "V58"]),
     dict(blocks=[{"times": [0.0, 1.0], "steps": 200, "xx": {"strain": [0.0, 0.01]}, "yy": {"stress": [0.0, 0.0]},
                   "zz": {"stress": [0.0, 0.0]}}])),
]


@pytest.mark.parametrize("file,point,loading", FAMILIES)
def test_families_as_their_test_files_run_them(fixture, file, point, loading):
    test = fixture.run_test(os.path.join(TESTS, file))
    assert test.passed, test.checks
    options = dict(point)
    r = fixture.point(options.pop("law"), STEEL, density=7800.0, **options).run(**loading)
    assert r.columns == test.result.columns
    np.testing.assert_array_equal(r.values, test.result.values)


def test_uniaxial_stress_against_the_return_mapping(fixture):
    """sig_xx and the plastic strain against the one-dimensional reference of vm_cyclic.csv."""
    reference = np.genfromtxt(os.path.join(TESTS, "vm_cyclic.csv"), delimiter=",", names=True)
    r = von_mises(fixture).run(blocks=CYCLIC)
    np.testing.assert_allclose(r["sig_xx"], np.interp(r["time"], reference["time"], reference["sig_xx"]),
                               rtol=1e-9, atol=1e-6)
    np.testing.assert_allclose(r["state_53_1"], np.interp(r["time"], reference["time"], reference["eps_p"]),
                               rtol=1e-8, atol=1e-12)


def test_named_state_and_initial_values_reach_the_law(fixture):
    """An initial plastic strain moves the yield stress, as a test file's [initial] does."""
    def point(**initial):
        return fixture.point(30, STEEL, density=7800.0, state=["eps_p=53:1"], initial=initial)
    # One step of uniaxial strain to q = 2 G eps_xx = 275: past the yield stress of 250, and
    # below the 300 that a plastic strain of 0.005 gives (250 + 10000 eps_p).
    strain = {"xx": [275.0 / (210000.0 / 1.3)], "yy": 0.0, "zz": 0.0}
    plain = point().run(strain=strain)
    hardened = point(eps_p=0.005).run(strain=strain)
    assert "eps_p" in plain.columns and "state_53_1" not in plain.columns
    assert plain["eps_p"][-1] > 0.0
    assert hardened["eps_p"][-1] == 0.005
    assert hardened["sig_xx"][-1] - hardened["sig_yy"][-1] == pytest.approx(275.0, rel=1e-12)


@pytest.mark.parametrize("array_form", [False, True])
def test_arrays_as_six_columns_or_a_dict(fixture, array_form):
    n = 20
    strain = np.linspace(0, 0.001, n + 1)[1:]  # up to 210, below the yield stress 250
    if array_form:
        s = np.full((n, 6), np.nan)
        s[:, 0] = strain
        t = np.full((n, 6), np.nan)
        t[:, 1:] = 0.0
        r = von_mises(fixture).run(strain=s, stress=t)
    else:
        r = von_mises(fixture).run(strain={"xx": strain}, stress={c: 0 for c in zeluser.COMPONENTS[1:]})
    assert len(r) == n
    np.testing.assert_allclose(r["eps_xx"], strain, rtol=1e-12)
    np.testing.assert_allclose(r["sig_xx"], 210000.0 * strain, rtol=1e-9)
    np.testing.assert_allclose(r["sig_yy"], 0, atol=1e-7)
    np.testing.assert_allclose(r["time"], 1e-6 * np.arange(1, n + 1), rtol=1e-12)


def test_named_path_and_results_forms(fixture):
    r = von_mises(fixture).run(path="uniaxial", steps=10, increment=1e-4)
    assert r.columns[:2] == ["step", "eps_xx"] and r.columns[-2:] == ["state_53_1", "state_53_2"]
    d = r.as_dict()
    assert list(d) == r.columns
    np.testing.assert_array_equal(d["step"], np.arange(1, 11))
    frame = r.frame()
    pandas = pytest.importorskip("pandas")
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == r.columns
    np.testing.assert_array_equal(frame["sig_xx"].to_numpy(), r["sig_xx"])
    with pytest.raises(KeyError, match="no column 'sig_q'"):
        r["sig_q"]


def test_frame_without_pandas_is_the_dict(fixture, monkeypatch):
    import sys
    r = von_mises(fixture).run(path="uniaxial", steps=3)
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now raises ImportError
    frame = r.frame()
    assert isinstance(frame, dict) and list(frame) == r.columns
    np.testing.assert_array_equal(frame["sig_xx"], r["sig_xx"])


# Each fault of law 31: the error, its exit code, and what its message must name.
FAULTS = [
    (1, False, zeluser.NonFiniteError, 4,
     "ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, time 3e-06, iteration 0: "
     "argument 40 (SIGNYY) is nan", "argument 40 (SIGNYY)"),
    (2, False, zeluser.CrashError, 6,
     "segmentation fault in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0", None),
    (3, False, zeluser.CrashError, 6, "abort in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0", None),
    (5, True, zeluser.CrashError, 6,
     "floating-point exception in ENG_SIGEPS (slot SIGEPS31) at step 3, time 3e-06, iteration 0", None),
    (5, False, zeluser.NonFiniteError, 4,
     "ENG_SIGEPS (slot SIGEPS31) returned a non-finite value at step 3, time 3e-06, iteration 0: "
     "argument 39 (SIGNXX) is inf", "argument 39 (SIGNXX)"),
    (7, False, zeluser.StoppedError, 9, "ENG_SIGEPS law 31 at step 3 called host_stop with code 9; the run ends here",
     None),
    (20, False, zeluser.ProcessEndedError, 10,
     "ENG_SIGEPS (slot SIGEPS31) ended the process with status 0 at step 3, time 3e-06, iteration 0", None),
]


@pytest.mark.parametrize("mode,fpe,error,code,message,argument", FAULTS)
def test_faults_raise_naming_step_and_argument(fixture, tmp_path, mode, fpe, error, code, message, argument):
    with pytest.raises(error) as caught:
        misbehaving(fixture, mode, fpe).run(path="uniaxial", steps=6, run_dir=tmp_path / "run")
    e = caught.value
    assert isinstance(e, zeluser.RunError)
    assert (e.exit_code, e.message, e.step, e.argument) == (code, message, 3, argument)
    if mode != 7:  # host_stop ends the run without the rows done so far
        assert len(e.partial) == 2
        np.testing.assert_array_equal(e.partial["step"], [1, 2])
    if error is zeluser.CrashError:
        assert "zelhost: backtrace:" in e.report
    assert e.replay_file == str(tmp_path / "run" / "replay.toml")
    assert os.path.exists(e.replay_file)
    # This process carries on, and the next run is whole.
    assert len(von_mises(fixture).run(path="uniaxial", steps=3)) == 3


def test_test_files_checks_and_their_failures(fixture):
    failing = fixture.run_test(os.path.join(TESTS, "fail", "law29_wrong_modulus.toml"))
    assert not failing.passed and failing.exit_code == 3 and failing.message == "a check failed"
    assert [(c.name, c.passed) for c in failing.checks] == [("textbook A11", False), ("sig_yy against 210000 * eps_xx", True)]
    assert failing.checks[0].detail == ("10 rows; first failing at step 1, time 1e-06: 3e-06, expected 2.82692307692, "
                                        "error 2.83; worst at step 10, time 1e-05: 3e-05, expected 28.2692307692, "
                                        "error 28.3 (abs 0, rel 1e-06)")
    reader = zeluser.Library().run_test(os.path.join(TESTS, "readers", "lecm29.toml"))
    assert reader.passed and reader.checks and all(c.passed for c in reader.checks)


def test_bad_test_file_is_a_usage_error(fixture, tmp_path):
    bad = tmp_path / "bad.toml"
    bad.write_text('law = 30\nsi = ["1."]\nstepz = 3\n[loading]\ntimes = [0.0, 1.0]\nsteps = 2\n')
    with pytest.raises(zeluser.UsageError) as caught:
        fixture.run_test(bad)
    assert caught.value.exit_code == 64
    assert caught.value.message.startswith(str(bad) + ":3: stepz")


def test_a_number_the_library_routes_elsewhere_is_refused(fixture):
    with pytest.raises(zeluser.UsageError) as caught:
        fixture.point(5, STEEL).run(path="uniaxial", steps=2)
    assert "law 5" in caught.value.message


INPUT_ERRORS = [
    (dict(state=["53:x"]), dict(path="uniaxial"), "state wants N, N:K, VN, VN:K or NAME=N:K, not 53:x"),
    (dict(state=["eps_p=53:1"], initial={"eps_q": 1.0}), dict(path="uniaxial"),
     "initial eps_q: names no stress, strain or state column: eps_q"),
    (dict(initial={"sig_xx": np.nan}), dict(path="uniaxial"), "initial sig_xx: the value is not finite"),
    (dict(state=["eps_p=53:1", "eps_p=53:2"]), dict(path="uniaxial"), "the state column eps_p is named twice"),
    (dict(family="plate"), dict(path="uniaxial"), "unknown family 'plate'"),
    ({}, dict(strain={"xx": [1e-4, 2e-4]}, stress={"xx": 0.0}), "step 1: xx given as strain and as stress"),
    ({}, dict(strain=np.zeros((3, 5))), "strain wants an array of 3 x 6"),
    ({}, dict(strain={"xx": [1e-4, 2e-4]}, times=[1e-6, 1e-6]), "times must increase from 0"),
    ({}, dict(strain={"xx": [1e-4, np.inf]}), "step 2: the xx value is not finite"),
    ({}, dict(path="sideways"), "sideways"),
    ({}, dict(blocks=[{"times": [0.0, 1.0], "steps": 2, "xx": {"strain": [0.0]}}]), "block 0: xx wants one value per time"),
    ({}, dict(blocks=[{"times": [0.0, 1.0], "steps": 2, "qq": {}}]), "block 0: unknown key qq"),
    ({}, dict(path="uniaxial", blocks=CYCLIC), "give the loading as strain/stress arrays, as blocks or as a path"),
]


@pytest.mark.parametrize("point,run,message", INPUT_ERRORS)
def test_input_errors(fixture, point, run, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        fixture.point(30, STEEL, **point).run(**run)


def test_missing_library(tmp_path):
    with pytest.raises(zeluser.LibraryError, match="no library"):
        zeluser.Library(tmp_path / "none.dll")
    not_a_library = tmp_path / "text.dll"
    not_a_library.write_text("not a library\n")
    with pytest.raises(zeluser.LibraryError):
        zeluser.Library(not_a_library)


@pytest.mark.parametrize("values", [(210000.0, 0.3, 250.0, 10000.0), (1e-9, -2.5e-12, 7, 1.0e30)])
def test_si_line_fields(values):
    line = zeluser.si_line(*values)
    assert len(line) == 20 * len(values)
    for k, v in enumerate(values):
        field = line[20 * k:20 * k + 20]
        assert field == field.strip().rjust(20) and float(field) == float(v)


def test_what_the_routine_printed_comes_back_whole(fixture):
    with pytest.raises(zeluser.CrashError) as caught:
        misbehaving(fixture, 10).run(path="uniaxial", steps=6)
    e = caught.value
    assert e.trace.splitlines() == [" SIGEPS31 called at time 1e-06", " SIGEPS31 called at time 2e-06",
                                    " SIGEPS31 called at time 3e-06", " SIGEPS31 misbehaves in mode 10 at time 3e-06"]
    assert e.partial.trace == e.trace
    report = e.report.splitlines()
    at = report.index("zelhost: what the routine printed before it:")
    assert report[at + 1:at + 3] == [" SIGEPS31 called at time 3e-06", " SIGEPS31 misbehaves in mode 10 at time 3e-06"]


def test_ctrl_c_ends_a_run_in_progress(fixture, tmp_path):
    """Mode 22 takes 30 s a call: SIGINT to the process group stops the run and Python."""
    import signal
    import subprocess
    import sys
    import time
    script = tmp_path / "long.py"
    script.write_text("import zeluser\n"
                      "lib = zeluser.Library(%r)\n"
                      "print('running', flush=True)\n"
                      "lib.point(31, zeluser.si_line(22, 0.0), state=['53']).run(path='uniaxial', steps=2)\n"
                      % FIXTURE)
    child = subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == b"running\n"
        time.sleep(1.0)  # into the law's call
        started = time.monotonic()
        os.killpg(child.pid, signal.SIGINT)
        _, err = child.communicate(timeout=20)
        assert time.monotonic() - started < 10
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
    assert child.returncode != 0
    assert err.decode().splitlines()[-1] == "KeyboardInterrupt"
