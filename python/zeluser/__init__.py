"""zeluser: drive a user library's material laws from Python.

A material point runs the driver of ``zelhost mat`` (the same families, Newton iteration
under stress control, checks of every call) in a child process, so that a law which
crashes or ends the process ends only that child: the failure comes back as a
:class:`RunError` naming the step, and this process carries on.

    import zeluser
    lib = zeluser.Library("build/default/variants/mat/libzeluser_win64.dll")
    point = lib.point(law=30, si=zeluser.si_line(210000.0, 0.3, 250.0, 10000.0),
                      density=7.8e-9, state=["53:2"])
    result = point.run(strain={"xx": np.linspace(0, 0.01, 101)[1:]}, stress={"yy": 0, "zz": 0})
    result["sig_xx"]          # a NumPy array per column, by the driver's column names
    result.frame()            # a pandas DataFrame (a dict of arrays without pandas)
"""
import os
import re
import shutil
import tempfile

import numpy as np

from . import _core, _where

__all__ = [
    "Library", "MaterialPoint", "Result", "TestResult", "Check", "RunError", "NonFiniteError",
    "NoConvergenceError", "CrashError", "OutsideBlocksError", "ReaderError", "InvertedError",
    "ProcessEndedError", "StoppedError", "UsageError", "LibraryError", "si_line", "default_library",
    "families", "COMPONENTS",
]

COMPONENTS = ("xx", "yy", "zz", "xy", "yz", "zx")


def default_library():
    """The library built (or installed) together with this module."""
    return _where.library


def families():
    """The law families a point may take: their argument lists are the driver's."""
    return list(_core.law_families())


def si_line(*values, width=20):
    """One SI line of right-aligned fields of `width` columns (F20.0 reads each)."""
    fields = []
    for v in values:
        text = repr(float(v)) if abs(float(v)) < 1e16 else "%.10e" % float(v)
        if len(text) > width:
            text = "%.*e" % (max(width - 8, 1), float(v))
        if not any(c in text for c in ".eE"):
            text += "."
        if len(text) > width:
            raise ValueError("%r does not fit a field of %d columns" % (v, width))
        fields.append(text.rjust(width))
    return "".join(fields)


class LibraryError(OSError):
    """The library cannot be loaded or lacks what the host needs."""


class RunError(RuntimeError):
    """A run the driver failed: its exit code, message and where it happened.

    Attributes: ``exit_code``; ``message`` (the driver's); ``step`` and ``argument``
    (``None`` where the report names none); ``report`` (all the run wrote on standard
    error: the crash report with its backtrace); ``printed`` (what the routine printed);
    ``replay_file`` (``zelhost mat --replay FILE`` runs the failing step again);
    ``partial`` (a :class:`Result` of the steps done before the failure, or ``None``);
    ``trace`` (what the routines printed, call after call: the run's trace.log);
    ``run_dir`` (the folder of the run, kept).
    """

    def __init__(self, exit_code, message, report="", printed="", replay_file="", partial=None, run_dir="",
                 trace=""):
        super().__init__(message)
        self.trace = trace
        self.exit_code = exit_code
        self.message = message
        self.report = report
        self.printed = printed
        self.replay_file = replay_file
        self.partial = partial
        self.run_dir = run_dir
        m = re.search(r"at step (\d+)", message)
        self.step = int(m.group(1)) if m else None
        m = re.search(r"(argument \d+(?: \([A-Z0-9_]+\))?|record V\d+(?: \([A-Z0-9_]+\))?)", message)
        self.argument = m.group(1) if m else None


class NonFiniteError(RunError, ArithmeticError):
    """A routine returned NaN or an infinity."""


class NoConvergenceError(RunError):
    """Newton's iteration under stress control failed down to the smallest substep."""


class CrashError(RunError):
    """The routine crashed: segmentation fault, bus error, FP trap, illegal instruction, abort."""


class OutsideBlocksError(RunError):
    """A routine wrote outside the blocks it was handed."""


class ReaderError(RunError):
    """The starter reader listed an error, set NUPARAM too high or wrote outside its arrays."""


class InvertedError(RunError):
    """The imposed motion inverted an element."""


class ProcessEndedError(RunError):
    """A routine ended the process: STOP, ERROR STOP, a Fortran runtime error, exit()."""


class StoppedError(RunError):
    """The library called host_stop, or the run ended with a code of its own."""


class UsageError(RunError, ValueError):
    """The run cannot take place as asked: a bad test file, loading or number."""


_ERRORS = {_core.exit_non_finite: NonFiniteError, _core.exit_no_convergence: NoConvergenceError,
           _core.exit_crash: CrashError, _core.exit_outside_blocks: OutsideBlocksError,
           _core.exit_reader_failed: ReaderError, _core.exit_inverted: InvertedError,
           _core.exit_process_ended: ProcessEndedError, _core.exit_usage: UsageError}


class Result:
    """The rows of a run: one per accepted step, columns named as the driver names them.

    ``listing``: the reader's SO listing; ``trace``: what the routines printed, call after
    call (the run's trace.log).
    """

    def __init__(self, columns, values, listing="", run_dir="", trace=""):
        self.trace = trace
        self.columns = list(columns)
        self.values = np.asarray(values, dtype=float).reshape(-1, len(self.columns)) if self.columns \
            else np.zeros((0, 0))
        self.listing = listing
        self.run_dir = run_dir

    def __len__(self):
        return self.values.shape[0]

    def __contains__(self, name):
        return name in self.columns

    def __getitem__(self, name):
        try:
            return self.values[:, self.columns.index(name)]
        except ValueError:
            raise KeyError("no column %r; the run's columns: %s" % (name, ", ".join(self.columns))) from None

    def as_dict(self):
        """A dict of named columns, each a NumPy array."""
        return {name: self.values[:, k].copy() for k, name in enumerate(self.columns)}

    def frame(self):
        """A pandas DataFrame of the columns when pandas is importable, else :meth:`as_dict`."""
        try:
            import pandas
        except ImportError:
            return self.as_dict()
        return pandas.DataFrame(self.values.copy(), columns=self.columns)

    def __repr__(self):
        return "<zeluser.Result %d rows: %s>" % (len(self), ", ".join(self.columns))


class Check:
    """One check of a test file: its name, whether it passed and its figures."""

    def __init__(self, name, passed, detail):
        self.name, self.passed, self.detail = name, passed, detail

    def __repr__(self):
        return "%s %s: %s" % ("PASS" if self.passed else "FAIL", self.name, self.detail)


class TestResult:
    """A test file's run: its checks and rows. ``passed`` when every check passed."""

    __test__ = False  # not a pytest class

    def __init__(self, file, checks, result, exit_code, message):
        self.file, self.checks, self.result = file, checks, result
        self.exit_code, self.message = exit_code, message

    @property
    def passed(self):
        return self.exit_code == 0

    def __repr__(self):
        return "<zeluser.TestResult %s: %s>" % (self.file, "passed" if self.passed else self.message)


class _RunFolder:
    """The folder of a run: the caller's, or a new one removed after a run that passed."""

    def __init__(self, run_dir):
        self.given = run_dir is not None
        self.path = os.path.abspath(run_dir) if self.given else tempfile.mkdtemp(prefix="zeluser-")

    def done(self, failed):
        if not self.given and not failed:
            shutil.rmtree(self.path, ignore_errors=True)


def _outcome(d, folder, allowed=(0,)):
    """Raises the error of a failed run; the outcome of one that ran."""
    code = d["exit_code"]
    if code in allowed and d["complete"]:
        folder.done(False)
        return d
    message = d["message"] or _core.failure_reason(d["stderr"]) or _core.run_ended_message(code)
    partial = Result(d["columns"], d["values"], d["listing"], folder.path, d["trace"]) if d["columns"] else None
    # host_stop ends the run with the library's own code, which may be any number.
    cls = StoppedError if "called host_stop" in message else _ERRORS.get(code, StoppedError)
    replay = d["replay_file"]
    if not replay:
        m = re.search(r"^zelhost: replay file (.+?) \(zelhost mat --replay", d["stderr"], re.M)
        replay = m.group(1) if m else ""
    folder.done(True)
    raise cls(code, message, report=d["stderr"], printed=d["stdout"], replay_file=replay,
              partial=partial, run_dir=folder.path, trace=d["trace"])


class Library:
    """A user library, loaded by the driver's host in each run's process."""

    def __init__(self, path=None):
        path = default_library() if path is None else os.fspath(path)
        self.path = os.path.abspath(path)
        if not os.path.exists(self.path):
            raise LibraryError("no library %s" % self.path)
        folder = _RunFolder(None)
        d = _core.identity(self.path, folder.path)
        folder.done(False)  # nothing in it worth keeping either way
        if d["exit_code"] != 0 or not d["complete"]:
            raise LibraryError(d["message"] or _core.failure_reason(d["stderr"]) or
                               "loading %s ended with exit code %d" % (self.path, d["exit_code"]))
        self.identity_code = d["identity"]

    def point(self, law, si, **options):
        """A :class:`MaterialPoint` of law `law` with input lines `si`."""
        return MaterialPoint(self, law, si, **options)

    def run_test(self, file, run_dir=None, fpe=False):
        """Runs a test file (``zelhost test``'s) and returns its :class:`TestResult`.

        A run that fails before its checks (a crash, NaN, host_stop ...) raises its
        :class:`RunError`; failing checks do not raise: ``passed`` is False.
        """
        folder = _RunFolder(run_dir)
        d = _core.run_test(self.path, folder.path, os.fspath(file), bool(fpe))
        d = _outcome(d, folder, allowed=(0, 3))
        result = Result(d["columns"], d["values"], d["listing"], folder.path if folder.given else "", d["trace"])
        checks = [Check(*c) for c in d["checks"]]
        return TestResult(os.fspath(file), checks, result, d["exit_code"], d["message"])

    def __repr__(self):
        return "<zeluser.Library %s, identity code %d>" % (self.path, self.identity_code)


def _lines(si):
    if isinstance(si, (list, tuple)):
        si = "\n".join(si)
    si = str(si)
    return si if si.endswith("\n") else si + "\n"


def _components(given, n, what):
    """A (n, 6) array and its mask from an (n, 6) array or a dict of components."""
    values = np.zeros((n, 6))
    mask = np.zeros((n, 6), dtype=bool)
    if given is None:
        return values, mask
    if isinstance(given, dict):
        for name, v in given.items():
            if name not in COMPONENTS:
                raise ValueError("%s: unknown component %r (%s)" % (what, name, ", ".join(COMPONENTS)))
            c = COMPONENTS.index(name)
            values[:, c] = np.broadcast_to(np.asarray(v, dtype=float), (n,))
            mask[:, c] = True
        return values, mask
    a = np.asarray(given, dtype=float)
    if a.shape != (n, 6):
        raise ValueError("%s wants an array of %d x 6 or a dict of components, not one of shape %s"
                         % (what, n, a.shape))
    return a.copy(), ~np.isnan(a)


def _steps(given):
    if given is None:
        return None
    if isinstance(given, dict):
        for v in given.values():
            a = np.asarray(v)
            if a.ndim == 1:
                return a.shape[0]
        return None
    return np.asarray(given).shape[0]


class MaterialPoint:
    """One element of a law family, with the law's parameters read from `si`.

    `family`: one of :func:`families` ("solid", "shell", "user-solid", "user-shell");
    `state`: the state columns to report, as ``zelhost mat --state`` takes them ("53:2",
    "V1", or named: "eps_p=53:1"); `initial`: values before the first step, a dict of
    stress, strain and state columns (``{"sig_xx": 100.0, "eps_p": 0.005}``), as a test
    file's ``[initial]``; `fpe`: trap invalid operations, division by zero and overflow;
    `tolerance`, `iterations`, `min_substep`: Newton's settings under stress control.
    """

    def __init__(self, library, law, si, family="solid", density=7.8e-9, state=(), fpe=False,
                 tolerance=1e-10, iterations=25, min_substep=1.0 / 1024, initial=None):
        self.library = library if isinstance(library, Library) else Library(library)
        if family not in families():
            raise ValueError("unknown family %r (%s)" % (family, ", ".join(families())))
        self.law, self.si, self.family = int(law), _lines(si), family
        self.density, self.state, self.fpe = float(density), [str(s) for s in state], bool(fpe)
        self.tolerance, self.iterations, self.min_substep = float(tolerance), int(iterations), float(min_substep)
        self.initial = [(str(k), float(v)) for k, v in (initial or {}).items()]

    def run(self, strain=None, stress=None, times=None, timestep=1e-6, blocks=None, path=None, steps=100,
            increment=1e-5, run_dir=None):
        """Steps the point along a loading and returns its :class:`Result`.

        The loading is one of:

        - NumPy arrays: `strain`, the total strain at the end of each step (from 0), and
          `stress`, the stress at the end of each step where imposed; each an (n, 6) array
          (NaN where a component is not imposed that way) or a dict of components
          (``{"xx": array}``; a number stands for every step). A component in neither holds
          its strain. `times`: the time at the end of each step (default: `timestep` apart).
        - `blocks`: the test files' loading blocks, as dicts of the same keys
          (``{"times": [0, 1], "steps": 40, "xx": {"strain": [0, 0.004]}, "repeat": 1}``).
        - `path`: a named path of ``zelhost mat --path`` with `steps`, `increment`, `timestep`.

        A failed run raises its :class:`RunError`; `run_dir` keeps the run's folder
        (trace.log, replay.toml, the SI and SO files).
        """
        if sum(x is not None for x in (blocks, path)) + (strain is not None or stress is not None) != 1:
            raise ValueError("give the loading as strain/stress arrays, as blocks or as a path: one of them")
        if blocks is not None:
            loading = _core.blocks_loading(list(blocks), 0.0)
        elif path is not None:
            loading = _core.path_loading(str(path), int(steps), float(increment), float(timestep))
        else:
            loading = self._arrays(strain, stress, times, timestep)
        folder = _RunFolder(run_dir)
        d = _core.run_point(self.library.path, folder.path, self.family, self.law, self.si, self.density,
                            self.state, self.initial, self.fpe, self.tolerance, self.iterations, self.min_substep,
                            loading["times"], loading["timesteps"], loading["stress"], loading["values"],
                            loading["description"])
        d = _outcome(d, folder)
        return Result(d["columns"], d["values"], d["listing"], folder.path if folder.given else "", d["trace"])

    @staticmethod
    def _arrays(strain, stress, times, timestep):
        n = _steps(strain) or _steps(stress) or (len(times) if times is not None else None)
        if not n:
            raise ValueError("the loading's arrays give no step count: give one array of steps at least")
        total, strained = _components(strain, n, "strain")
        target, stressed = _components(stress, n, "stress")
        both = strained & stressed
        if both.any():
            k, c = np.argwhere(both)[0]
            raise ValueError("step %d: %s given as strain and as stress: impose one of them" % (k + 1, COMPONENTS[c]))
        previous = np.vstack([np.zeros((1, 6)), total[:-1]])
        values = np.where(stressed, target, total - previous)
        if times is None:
            t = timestep * np.arange(1, n + 1)
        else:
            t = np.asarray(times, dtype=float)
            if t.shape != (n,):
                raise ValueError("times wants %d values, one per step" % n)
        dt = np.diff(np.concatenate([[0.0], t]))
        if not (dt > 0).all():
            raise ValueError("times must increase from 0")
        return {"times": t, "timesteps": dt, "stress": stressed, "values": values, "description": "arrays"}
