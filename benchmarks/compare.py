#!/usr/bin/env python3
"""Runs the library's hot-path benchmarks and the GNU Fortran baseline in one run and
prints every ratio with its figures and target.

    cmake --preset bench && cmake --build --preset bench
    python3 benchmarks/compare.py [--build build/bench] [--rounds 3] [--repetitions 3]

Both programs run in turn, round after round, in one work folder (the SI/SO files and the
trace file live there); each figure is the median of all its repetitions, and targets are
judged on the ratio of medians. The ratio of the minima is printed beside it: on a loaded
machine it shows the cost of the code itself with less of the noise. Before the
benchmarks, both programs write their standard output and SO listing of one call into
folders of their own, and the script checks that the bytes are the same.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
from pathlib import Path

TRACE_LINES = 12 + 5 * 128  # lines of one SIGEPS29 call on 128 elements


def run_json(program, workdir, args, out):
    cmd = [str(program), "--benchmark_format=json", f"--benchmark_out={out}",
           "--benchmark_out_format=json"] + args
    subprocess.run(cmd, cwd=workdir, stdout=subprocess.DEVNULL, check=True)
    with open(out) as f:
        return json.load(f)


def collect(report, into):
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = re.sub(r"/(iterations:\d+|real_time|min_time:[0-9.]+)", "", b["run_name"])
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        into.setdefault(name, []).append(b["real_time"] * scale)


def same_bytes(workdir, ours, fortran):
    """One call of each pattern per program; True when every output is byte for byte the same."""
    dirs = {}
    for tag, program in (("ours", ours), ("fortran", fortran)):
        d = workdir / f"sample-{tag}"
        d.mkdir(exist_ok=True)
        subprocess.run([str(program), f"--sample={d}"], cwd=workdir, stdout=subprocess.DEVNULL, check=True)
        dirs[tag] = d
    ok = True
    for name in ("sigeps29.stdout", "lecm29.stdout", "lecm29.so"):
        a = (dirs["ours"] / name).read_bytes()
        b = (dirs["fortran"] / name).read_bytes()
        same = a == b
        ok &= same
        print(f"  {name:16} {len(a):6} bytes  {'identical' if same else 'DIFFERENT'}")
    return ok


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.1f} ns"


def main():
    here = Path(__file__).resolve().parent
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(here.parent / "build" / "bench"), help="build folder of the bench preset")
    ap.add_argument("--rounds", type=int, default=3, help="times each program is run, alternately")
    ap.add_argument("--repetitions", type=int, default=3, help="repetitions of every benchmark per round")
    ap.add_argument("--min-time", default="0.2", help="seconds per repetition (trace benchmarks run fixed counts)")
    ap.add_argument("--json", help="write the figures and ratios to this file")
    opts = ap.parse_args()

    build = Path(opts.build).resolve()
    ours = build / "benchmarks" / "zeluser_hot_paths_bench"
    fortran = build / "benchmarks" / "zeluser_fortran_bench"
    for p in (ours, fortran):
        if not p.exists():
            sys.exit(f"compare.py: {p} is missing: build the bench preset first "
                     "(cmake --preset bench && cmake --build --preset bench; the baseline needs gfortran)")
    workdir = build / "bench-work"
    workdir.mkdir(exist_ok=True)

    print(f"machine: {os.cpu_count()} logical CPUs (nproc {os.sched_getaffinity(0).__len__()}), "
          f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print("same bytes from the library and the Fortran baseline:")
    identical = same_bytes(workdir, ours, fortran)

    args = [f"--benchmark_repetitions={opts.repetitions}", f"--benchmark_min_time={opts.min_time}",
            "--benchmark_enable_random_interleaving=true"]
    times = {}
    for r in range(opts.rounds):
        for tag, program in (("ours", ours), ("fortran", fortran)):
            print(f"round {r + 1}/{opts.rounds}: {program.name}", flush=True)
            collect(run_json(program, workdir, args, workdir / f"{tag}-{r}.json"), times)

    def t(name, pick=statistics.median):
        if name not in times:
            sys.exit(f"compare.py: no figure for {name}")
        return pick(times[name])

    def m(name):
        return t(name, min)

    rows = []  # (what, figures, ratio of medians, ratio of minima, target text, met)

    def faster(what, ours_name, base_name, target, per=1):
        o, b = t(ours_name) / per, t(base_name) / per
        rows.append((what, f"{fmt(o)} vs {fmt(b)}", b / o, m(base_name) / m(ours_name),
                     f">= {target}x faster" if target else "", target is None or b / o >= target))

    def within(what, ours_name, base_name, target):
        o, b = t(ours_name), t(base_name)
        rows.append((what, f"{fmt(o)} vs {fmt(b)}", o / b, m(ours_name) / m(base_name),
                     f"<= {target}x" if target else "", target is None or o / b <= target))

    for entry in ("ENG_SUSER", "ENG_RUSER", "ENG_USERINT"):
        faster(f"relay 0 lines, {entry} vs Fortran scratch unit", f"relay/{entry}/0", "fortran/relay/0", 500)
        o = t(f"relay/{entry}/0")
        rows.append((f"relay 0 lines, {entry} per call (ns)", fmt(o), o, m(f"relay/{entry}/0"), "< 100 ns", o < 100))
    for entry in ("ENG_SUSER", "ENG_RUSER", "ENG_USERINT"):
        faster(f"relay 1 line, {entry} vs Fortran (no target)", f"relay/{entry}/1", "fortran/relay/1", None)
    for entry in ("ENG_SUSER", "ENG_RUSER", "ENG_USERINT"):
        faster(f"relay 10 lines, {entry} vs Fortran", f"relay/{entry}/10", "fortran/relay/10", 50)
    for sink in ("file", "pipe"):
        faster(f"trace line to a {sink}, ENG_SIGEPS 29 vs WRITE(6,*)", f"trace/ENG_SIGEPS29/{sink}",
               f"fortran/trace/SIGEPS29/{sink}", 5, per=TRACE_LINES)
        o, f = t(f"trace/ENG_SIGEPS29/{sink}") / TRACE_LINES, t(f"trace/floor/{sink}") / TRACE_LINES
        rows.append((f"trace line to a {sink}, ENG_SIGEPS 29 vs write() alone (no target)",
                     f"{fmt(o)} vs {fmt(f)}", o / f, m(f"trace/ENG_SIGEPS29/{sink}") / m(f"trace/floor/{sink}"), "", True))
    within("record copy-in ENG_GET_LAW_USER_VAR vs 46-array copy", "law_user_var/get", "plain_copy/46", 1.1)
    within("GET + SIGEPS99(0) + SET vs 46+13-array copy (no target)", "law_user_var/get_sigeps99_set",
           "plain_copy/46_13", None)
    within("starter ST_LECM law 29 vs Fortran open/read/write/close", "starter/ST_LECM29",
           "fortran/starter/LECM29", 0.5)
    within("dispatch ENG_SIGEPS (55 args) vs indirect call (54 args)", "dispatch/ENG_SIGEPS", "dispatch/indirect54", 1.2)

    width = max(len(r[0]) for r in rows)
    print()
    print(f"{'what':{width}}  {'figures (medians)':>24}  {'ratio':>9}  {'(minima)':>9}  {'target':>16}")
    for what, figures, ratio, ratio_min, target, met in rows:
        mark = "" if not target else ("met" if met else "MISSED")
        print(f"{what:{width}}  {figures:>24}  {ratio:9.2f}  {ratio_min:9.2f}  {target:>16}  {mark}")
    print()
    print(f"output bytes identical: {'yes' if identical else 'NO'}")
    if opts.json:
        with open(opts.json, "w") as f:
            json.dump({"times_ns": {k: statistics.median(v) for k, v in times.items()},
                       "ratios": [dict(what=r[0], figures=r[1], ratio=r[2], ratio_of_minima=r[3], target=r[4], met=r[5])
                                  for r in rows],
                       "identical_bytes": identical}, f, indent=1)


if __name__ == "__main__":
    main()
