#!/usr/bin/env python3
"""Runs the library's hot-path benchmarks, the Fortran slot routines through the library
and the GNU Fortran baseline in one run and prints every ratio with its figures and
target, then the engine paths on 1, 2, 4, 8 and all cores, the scaling table and the
targets on many threads.

    cmake --preset bench && cmake --build --preset bench
    python3 benchmarks/compare.py [--build build/bench] [--rounds 3] [--repetitions 3]
                                  [--only single|scaling]

The three programs (zeluser_hot_paths_bench: C++ routines; zeluser_fortran_slots_bench:
Fortran routines in the library's slots; zeluser_fortran_bench: gfortran alone) run in
turn, round after round, in one work folder (the SI/SO files and the trace files live
there); each figure is the median of all its repetitions, and targets are judged on the
ratio of medians. The ratio of the minima is printed beside it: on a loaded
machine it shows the cost of the code itself with less of the noise. Before the
benchmarks, the C++ program and gfortran alone write their standard output and SO listing
of one call into folders of their own, and the script checks that the bytes are the same.

Scaling: the benchmarks whose names end in /threads:N run N threads at once, each its own
engine thread (thread index, scratch unit, record, element group). Google Benchmark reports
real time per call of all threads together; a thread's own time per call is N times that.
The table gives each path's rate per thread and its efficiency, the rate per thread on N
threads over the rate on one, from the medians of one run; in brackets, the lowest and
highest efficiency of the rounds. CPU time per call beside it tells a path that slows down
itself (its CPU time grows with N: a shared cache line, a lock that spins) from one whose
threads wait for a core or for the kernel (CPU time flat while the rate falls). The
targets on many threads follow: the Fortran routines' efficiency, or time per call, beside
the C++ routine's or gfortran's alone at the same N, and the record exchange beside the
host's own copy.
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


def collect(report, into, cpu_into=None):
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = re.sub(r"/(iterations:\d+|real_time|min_time:[0-9.]+)", "", b["run_name"])
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        into.setdefault(name, []).append(b["real_time"] * scale)
        if cpu_into is not None:
            cpu_into.setdefault(name, []).append(b["cpu_time"] * scale)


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


def lines(n):
    return f"{n} line" if n == 1 else f"{n} lines"


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.1f} ns"



# The paths of the scaling table: (label, benchmark name, program, unit, units per call).
SCALING_PATHS = (
    [(f"relay {n} lines, {e}", f"relay/{e}/{n}", "ours", "calls", 1) for n in (0, 1, 10)
     for e in ("ENG_SUSER", "ENG_RUSER", "ENG_USERINT")]
    + [("GET + SIGEPS99 + SET", "law_user_var/get_sigeps99_set", "ours", "calls", 1),
       ("ENG_SIGEPS dispatch, no output", "dispatch/ENG_SIGEPS", "ours", "calls", 1),
       ("ENG_SIGEPS von Mises law, 128 elements", "von_mises/ENG_SIGEPS", "ours", "calls", 1),
       ("ENG_FLAW model 4, 128 elements", "flaw/ENG_FLAW4", "ours", "calls", 1),
       ("control: host's indirect call, 54 args", "dispatch/indirect54", "ours", "calls", 1),
       ("control: host's 46+13-array copy", "plain_copy/46_13", "ours", "calls", 1),
       ("trace ENG_SIGEPS 29, one file", "trace/ENG_SIGEPS29/file", "ours", "lines", TRACE_LINES),
       ("write() of the trace, one file", "trace/floor/file", "ours", "lines", TRACE_LINES)]
    + [("Fortran slot: ENG_SIGEPS empty law", "fortran_slot/dispatch/ENG_SIGEPS", "fortran_slots", "calls", 1),
       ("Fortran slot: ENG_SIGEPS von Mises law", "fortran_slot/von_mises/ENG_SIGEPS", "fortran_slots", "calls", 1)]
    + [(f"Fortran slot: scratch {lines(n)}, {e}", f"fortran_slot/relay/{e}/{n}", "fortran_slots", "calls", 1)
       for n in (0, 1, 10) for e in ("ENG_SUSER", "ENG_RUSER")]
    + [("Fortran slot: unit 6 writer, one file", "fortran_slot/unit6/ENG_SIGEPS31/file", "fortran_slots", "lines", 3)]
    + [(f"gfortran alone: relay {n} lines", f"fortran/relay/{n}", "fortran", "calls", 1) for n in (0, 1, 10)]
    + [("gfortran alone: trace WRITE(6,*), one file", "fortran/trace/SIGEPS29/file", "fortran", "lines", TRACE_LINES),
       ("gfortran alone: unit 6 writer, one file", "fortran/unit6/SIGEPS31/file", "fortran", "lines", 3)]
)


def rate(per_second):
    for limit, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if per_second >= limit:
            return f"{per_second / limit:.3g}{suffix}"
    return f"{per_second:.3g}"


def scaling_rows(times, cpu, rounds_of, counts):
    """Rows of the scaling table: per path and thread count, the rate per thread, the
    efficiency with its spread over rounds, and the CPU time per call."""
    rows = []
    for label, name, _, unit, per_call in SCALING_PATHS:
        base = f"{name}/threads:1"
        if base not in times:
            continue
        one = statistics.median(times[base])
        cells = []
        for n in counts:
            key = f"{name}/threads:{n}"
            if key not in times:
                cells.append(None)
                continue
            thread_ns = statistics.median(times[key]) * n  # one thread's time per call
            per_round = [statistics.median(rounds_of[base][r]) / (statistics.median(rounds_of[key][r]) * n)
                         for r in sorted(rounds_of[key]) if r in rounds_of[base]]
            cells.append(dict(threads=n, rate_per_thread=per_call * 1e9 / thread_ns, efficiency=one / thread_ns,
                              efficiency_low=min(per_round), efficiency_high=max(per_round),
                              total_rate=per_call * 1e9 * n / thread_ns, thread_ns_per_call=thread_ns,
                              cpu_ns_per_call=statistics.median(cpu[key])))
        rows.append(dict(path=label, benchmark=name, unit=f"{unit}/s", cells=cells))
    return rows


def print_scaling(rows, counts, nproc):
    print()
    print(f"scaling: rate per thread and efficiency (rate per thread on N threads / on 1), nproc {nproc};")
    print("[lowest-highest efficiency of the rounds]; CPU time per call on 1 and on the most threads")
    width = max(len(r["path"]) for r in rows)
    print(f"{'path':{width}}  " + "  ".join(f"{'N=' + str(n):>22}" for n in counts) + "   CPU/call 1 -> N")
    for r in rows:
        out = []
        for c in r["cells"]:
            if c is None:
                out.append(f"{'-':>22}")
                continue
            text = rate(c["rate_per_thread"]) if c["threads"] == 1 else \
                f"{rate(c['rate_per_thread'])} {c['efficiency']:.2f} [{c['efficiency_low']:.2f}-{c['efficiency_high']:.2f}]"
            out.append(f"{text:>22}")
        cpu_first, cpu_last = r["cells"][0]["cpu_ns_per_call"], r["cells"][-1]["cpu_ns_per_call"]
        print(f"{r['path']:{width}}  " + "  ".join(out) + f"   {fmt(cpu_first)} -> {fmt(cpu_last)}  ({r['unit']})")
    # A path that shares nothing can scale no better than the machine lets a program that
    # shares nothing: its efficiency over that of the control of its kind, at each N.
    controls = {r["benchmark"]: r for r in rows if r["path"].startswith("control")}
    call_control, copy_control = controls.get("dispatch/indirect54"), controls.get("plain_copy/46_13")
    if call_control and copy_control:
        print()
        print("efficiency over the control's at the same N (the host's copy for the record path, "
              "the host's indirect call for the others)")
        for r in rows:
            if r["benchmark"].startswith(("fortran/", "trace/", "fortran_slot/unit6/")) or r in controls.values():
                continue
            control = copy_control if r["benchmark"].startswith("law_user_var") else call_control
            out = [f"{c['efficiency'] / k['efficiency']:>8.2f}" if c and k else f"{'-':>8}"
                   for c, k in zip(r["cells"], control["cells"])]
            print(f"{r['path']:{width}}  " + "  ".join(out))
    floor = next((r for r in rows if r["benchmark"] == "trace/floor/file"), None)
    trace = next((r for r in rows if r["benchmark"] == "trace/ENG_SIGEPS29/file"), None)
    if floor and trace:
        print()
        print("trace into one file, all threads together (lines/s): ENG_SIGEPS 29 vs write() alone")
        for t, f in zip(trace["cells"], floor["cells"]):
            if t and f:
                print(f"  N={t['threads']:<3} {rate(t['total_rate']):>8} vs {rate(f['total_rate']):>8}  "
                      f"({t['total_rate'] / f['total_rate']:.2f} of the write floor)")


def scaling_targets(rows, counts):
    """The targets on many threads: (what, N, figures, value, target text, met), one per
    path and thread count; none for a path that was not measured."""
    by_name = {r["benchmark"]: {c["threads"]: c for c in r["cells"] if c} for r in rows}
    most = max(counts)
    out = []

    def efficiency_at_least(what, name, beside, limits):
        f, c = by_name.get(name), by_name.get(beside)
        if not f:
            return
        for n, limit in limits:
            if n in f:
                other = f" (C++ {c[n]['efficiency']:.2f})" if c and n in c else ""
                e = f[n]["efficiency"]
                out.append((what, n, f"{e:.2f}{other}", e, f">= {limit} of 1 thread", e >= limit))

    def efficiency_as(what, name, beside):
        f, c = by_name.get(name), by_name.get(beside)
        if not f or not c:
            return
        for n in counts:
            if n > 1 and n in f and n in c:
                e, k = f[n]["efficiency"], c[n]["efficiency"]
                out.append((what, n, f"{e:.2f} vs {k:.2f}", e - k, ">= theirs - 0.05", e >= k - 0.05))

    def time_over(what, name, beside, limit, text):
        f, c = by_name.get(name), by_name.get(beside)
        if not f or not c:
            return
        for n in counts:
            if n in f and n in c:
                o, b = f[n]["thread_ns_per_call"], c[n]["thread_ns_per_call"]
                out.append((what, n, f"{fmt(o)} vs {fmt(b)}", o / b, text, o / b <= limit))

    # Up to 8 threads the machine gives a path that shares nothing its one-thread rate;
    # on all cores the benchmark's own threads and the system's share them.
    up_to_8 = max(n for n in counts if n <= 8)
    limits = ([(up_to_8, 0.9)] if up_to_8 > 1 else []) + ([(most, 0.85)] if most > 8 else [])
    efficiency_at_least("Fortran empty law, ENG_SIGEPS", "fortran_slot/dispatch/ENG_SIGEPS", "dispatch/ENG_SIGEPS", limits)
    efficiency_at_least("Fortran von Mises law, ENG_SIGEPS", "fortran_slot/von_mises/ENG_SIGEPS", "von_mises/ENG_SIGEPS",
                        limits)
    for e in ("ENG_RUSER", "ENG_SUSER"):
        efficiency_as(f"Fortran scratch 0 lines, {e}, vs the C++ relay", f"fortran_slot/relay/{e}/0", f"relay/{e}/0")
    for n in (1, 10):
        for e in ("ENG_RUSER", "ENG_SUSER"):
            time_over(f"Fortran scratch {lines(n)}, {e}, vs gfortran alone (per thread)", f"fortran_slot/relay/{e}/{n}",
                      f"fortran/relay/{n}", 0.5, "<= 0.5x (2x faster)")
    time_over("Fortran unit 6 writer vs gfortran alone (per thread)", "fortran_slot/unit6/ENG_SIGEPS31/file",
              "fortran/unit6/SIGEPS31/file", 1.0, "<= 1x")
    efficiency_as("GET + SIGEPS99 + SET vs the host's copy", "law_user_var/get_sigeps99_set", "plain_copy/46_13")
    return out


def print_targets(title, rows):
    """Rows (what, N, figures, value, target, met) under `title`, each marked met or MISSED."""
    if not rows:
        return
    print()
    print(title)
    width = max(len(r[0]) for r in rows)
    figures = max(len(r[2]) for r in rows)
    for what, n, text, value, target, met in rows:
        print(f"{what:{width}}  N={n:<3} {text:>{figures}}  {value:9.2f}  {target:>20}  {'met' if met else 'MISSED'}")


def run_rounds(programs, workdir, args, rounds, tag_suffix, times, cpu, rounds_of):
    for r in range(rounds):
        for tag, program in programs:
            print(f"round {r + 1}/{rounds}: {program.name} {tag_suffix}", flush=True)
            this_round = {}
            collect(run_json(program, workdir, args, workdir / f"{tag}-{tag_suffix}-{r}.json"), this_round, cpu)
            for name, values in this_round.items():
                times.setdefault(name, []).extend(values)
                rounds_of.setdefault(name, {})[r] = values


def main():
    here = Path(__file__).resolve().parent
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(here.parent / "build" / "bench"), help="build folder of the bench preset")
    ap.add_argument("--rounds", type=int, default=3, help="times each program is run, alternately")
    ap.add_argument("--repetitions", type=int, default=3, help="repetitions of every benchmark per round")
    ap.add_argument("--min-time", default="0.2", help="seconds per repetition (trace benchmarks run fixed counts)")
    ap.add_argument("--only", choices=("single", "scaling"), help="run only the one-thread ratios or only the scaling")
    ap.add_argument("--json", help="write the figures and ratios to this file")
    opts = ap.parse_args()

    build = Path(opts.build).resolve()
    ours = build / "benchmarks" / "zeluser_hot_paths_bench"
    fortran = build / "benchmarks" / "zeluser_fortran_bench"
    slots = build / "benchmarks" / "zeluser_fortran_slots_bench"
    for p in (ours, fortran, slots):
        if not p.exists():
            sys.exit(f"compare.py: {p} is missing: build the bench preset first "
                     "(cmake --preset bench && cmake --build --preset bench; the baseline needs gfortran)")
    workdir = build / "bench-work"
    workdir.mkdir(exist_ok=True)

    nproc = len(os.sched_getaffinity(0))
    print(f"machine: {os.cpu_count()} logical CPUs (nproc {nproc}), "
          f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print("same bytes from the library and the Fortran baseline:")
    identical = same_bytes(workdir, ours, fortran)

    args = [f"--benchmark_repetitions={opts.repetitions}", f"--benchmark_min_time={opts.min_time}",
            "--benchmark_enable_random_interleaving=true"]
    programs = (("ours", ours), ("fortran_slots", slots), ("fortran", fortran))
    times, cpu, rounds_of = {}, {}, {}
    saved = {"identical_bytes": identical}
    if opts.only != "scaling":
        run_rounds(programs, workdir, args + ["--benchmark_filter=-threads:"], opts.rounds, "single",
                   times, cpu, rounds_of)
        rows = single_thread_rows(times)
        fortran_rows = fortran_single_rows(times)
        width = max(len(r[0]) for r in rows + fortran_rows)
        for title, table in (("C++ routines and the library's own paths, against the GNU Fortran baseline", rows),
                             ("Fortran routines through the library, against the C++ routine or gfortran alone",
                              fortran_rows)):
            print()
            print(title)
            print(f"{'what':{width}}  {'figures (medians)':>24}  {'ratio':>9}  {'(minima)':>9}  {'target':>18}")
            for what, figures, ratio, ratio_min, target, met in table:
                mark = "" if not target else ("met" if met else "MISSED")
                print(f"{what:{width}}  {figures:>24}  {ratio:9.2f}  {ratio_min:9.2f}  {target:>18}  {mark}")
        print()
        print(f"output bytes identical: {'yes' if identical else 'NO'}")
        saved["ratios"] = [dict(what=r[0], figures=r[1], ratio=r[2], ratio_of_minima=r[3], target=r[4], met=r[5])
                           for r in rows + fortran_rows]
    if opts.only != "single":
        print(f"load average before the scaling runs {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        run_rounds(programs, workdir, args + ["--benchmark_filter=threads:"], opts.rounds, "scaling",
                   times, cpu, rounds_of)
        counts = sorted({int(k.rsplit(":", 1)[1]) for k in times if "/threads:" in k})
        rows = scaling_rows(times, cpu, rounds_of, counts)
        print_scaling(rows, counts, nproc)
        targets = scaling_targets(rows, counts)
        print_targets("targets on many threads (efficiency, or one thread's time per call, from the medians):",
                      targets)
        print(f"load average after {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        saved["scaling"] = dict(nproc=nproc, thread_counts=counts, rows=rows,
                                targets=[dict(what=t[0], threads=t[1], figures=t[2], value=t[3], target=t[4], met=t[5])
                                         for t in targets])
    if opts.json:
        saved["times_ns"] = {k: statistics.median(v) for k, v in times.items()}
        with open(opts.json, "w") as f:
            json.dump(saved, f, indent=1)


def single_thread_rows(times):
    """The one-thread ratios: (what, figures, ratio of medians, ratio of minima, target text, met)."""
    rows, t, m, faster, within = one_thread_ratios(times)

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
    # The floor is a second 54-argument call: the entry point must get control back after
    # the routine to write the output it holds (docs/performance.md, "Dispatch").
    within("dispatch ENG_SIGEPS (55 args) vs indirect call (54 args)", "dispatch/ENG_SIGEPS", "dispatch/indirect54", 2.2)

    return rows


def one_thread_ratios(times):
    """The helpers of the one-thread tables over `times`: the rows and the row makers."""
    def t(name, pick=statistics.median):
        if name not in times:
            sys.exit(f"compare.py: no figure for {name}")
        return pick(times[name])

    def m(name):
        return t(name, min)

    rows = []

    def faster(what, ours_name, base_name, target, per=1):
        o, b = t(ours_name) / per, t(base_name) / per
        rows.append((what, f"{fmt(o)} vs {fmt(b)}", b / o, m(base_name) / m(ours_name),
                     f">= {target}x faster" if target else "", target is None or b / o >= target))

    def within(what, ours_name, base_name, target, per=1):
        o, b = t(ours_name) / per, t(base_name) / per
        rows.append((what, f"{fmt(o)} vs {fmt(b)}", o / b, m(ours_name) / m(base_name),
                     f"<= {target}x" if target else "", target is None or o / b <= target))

    return rows, t, m, faster, within


def fortran_single_rows(times):
    """The one-thread rows of the Fortran routines in the library's slots, each against the
    C++ routine doing the same or against gfortran alone doing the same I/O."""
    rows, t, m, faster, within = one_thread_ratios(times)
    within("ENG_SIGEPS empty law, Fortran vs C++", "fortran_slot/dispatch/ENG_SIGEPS", "dispatch/ENG_SIGEPS", 1.5)
    within("ENG_SIGEPS von Mises law on 128 elements, Fortran vs C++", "fortran_slot/von_mises/ENG_SIGEPS",
           "von_mises/ENG_SIGEPS", 1.5)
    for e in ("ENG_RUSER", "ENG_SUSER"):
        f, c = t(f"fortran_slot/relay/{e}/0"), t(f"relay/{e}/0")
        rows.append((f"Fortran scratch 0 lines, {e} per call (ns; vs C++)", f"{fmt(f)} vs {fmt(c)}", f,
                     m(f"fortran_slot/relay/{e}/0"), "<= 500 ns", f <= 500))
    for n in (1, 10):
        for e in ("ENG_RUSER", "ENG_SUSER"):
            faster(f"Fortran scratch {lines(n)}, {e} vs gfortran alone", f"fortran_slot/relay/{e}/{n}",
                   f"fortran/relay/{n}", 2)
    for n in (1, 10):
        for e in ("ENG_RUSER", "ENG_SUSER"):
            within(f"Fortran scratch {lines(n)}, {e} vs C++ (no target)", f"fortran_slot/relay/{e}/{n}",
                   f"relay/{e}/{n}", None)
    within("unit 6 writer, 3 lines a call to a file, Fortran slot vs gfortran alone",
           "fortran_slot/unit6/ENG_SIGEPS31/file", "fortran/unit6/SIGEPS31/file", 1)
    for sink in ("file", "pipe"):
        within(f"trace line to a {sink}, Fortran law 29 slot vs gfortran alone (no target)",
               f"fortran_slot/trace/ENG_SIGEPS29/{sink}", f"fortran/trace/SIGEPS29/{sink}", None, per=TRACE_LINES)
    return rows


if __name__ == "__main__":
    main()
