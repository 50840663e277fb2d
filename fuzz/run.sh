#!/usr/bin/env bash
# Runs every fuzz target, all at once, starting from the seed corpora in fuzz/corpus/
# (copied, so the committed seeds stay as they are).
#
#   fuzz/run.sh [SECONDS | fixed] [BUILD_DIR]
#
# SECONDS per target (default 60) explores with a fresh random seed each time. `fixed`
# is what CI runs: seed 1 and a set number of executions per target, so that CI goes
# over much the same ground each time instead of a new random walk (libFuzzer still
# varies a little: the order of seeds of equal size, timing). A failing input is printed
# and can be replayed with `fuzz_<target> /absolute/path/to/file` (the targets work in a
# directory of their own). Without BUILD_DIR the `fuzz` preset is configured and built first. Fails on any crash, mismatch, leak,
# sanitizer report, timeout (an input running longer than 10 s) or out-of-memory, and on
# anything left in the temporary directory; prints each target's executions.
set -euo pipefail
mode=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 2 ]; then
  build=$(cd "$2" && pwd)
else
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)")
  build=$root/build/fuzz
fi
targets=(field_f field_i record_a lecm29_si lecr04_si file_name)
# Executions per target in the fixed run: about a minute each on one core of this machine.
declare -A fixed_runs=([field_f]=15000000 [field_i]=20000000 [record_a]=150000
                       [lecm29_si]=30000 [lecr04_si]=30000 [file_name]=100000)

work=$(mktemp -d "${TMPDIR:-/tmp}/zeluser-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The fuzzers' own working directories go here (to memory when /dev/shm exists: faster).
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/zeluser-fuzz-tmp-XXXXXX")
trap 'rm -rf "$work" "$scratch"' EXIT

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp "$root/fuzz/corpus/$t/"* "$work/$t/corpus/"
  if [ "$mode" = fixed ]; then
    bound=(-seed=1 -runs="${fixed_runs[$t]}") limit=1800
  else
    bound=(-max_total_time="$mode") limit=$((mode + 120))
  fi
  ( cd "$work/$t" && TMPDIR=$scratch timeout "$limit" "$build/fuzz/fuzz_$t" "${bound[@]}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" >"$work/$t/log" 2>&1 ) &
  pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  rc=0
  wait "${pids[$k]}" || rc=$?
  runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | grep -o '[0-9]*$' || echo 0)
  time=$(grep -a -o 'Done [0-9]* runs in [0-9]* second' "$work/$t/log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  corpus=$(ls "$work/$t/corpus" | wc -l)
  artifacts=$(ls "$work/$t/artifacts" | wc -l)
  printf '%-10s %9s executions in %3s s, corpus %4s, exit %s\n' "$t" "${runs:-0}" "$time" "$corpus" "$rc"
  if [ "$rc" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
    failed=1
    echo "---- $t failed; the end of its log:"
    tail -n 25 "$work/$t/log"
    for a in "$work/$t/artifacts/"*; do [ -e "$a" ] && { echo "---- artifact $(basename "$a"):"; od -A d -t x1 "$a" | head -20; }; done
  fi
done
left=$(ls -A "$scratch" | wc -l)
if [ "$left" -ne 0 ]; then
  echo "---- the fuzzers left files in their temporary directory:"; ls -A "$scratch"; failed=1
fi
[ "$failed" -eq 0 ] && echo "=== fuzzers green" || { echo "=== fuzzers FAILED"; exit 1; }
