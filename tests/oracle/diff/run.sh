#!/bin/sh
# Differential run of the output edit descriptors against gfortran, by hand
# (not part of the tests): N random cases per descriptor (default 1000000).
#   tests/oracle/diff/run.sh [N] [SEED] [KIND...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
n=${1:-1000000}
seed=${2:-0x9E3779B97F4A7C15}
if [ $# -gt 2 ]; then shift 2; kinds=$*; else kinds="F F0 E ES G P L I"; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gfortran -O1 -o "$tmp/edit_oracle" "$here/edit_oracle.f90"
g++ -std=c++20 -O2 -ffp-contract=off -I"$root" -o "$tmp/edit_diff" "$here/edit_diff.cpp" "$root/frame/io/edit.cpp"
status=0
for k in $kinds; do
    "$tmp/edit_diff" cases "$k" "$n" "$seed" | "$tmp/edit_oracle" | "$tmp/edit_diff" check "$k" "$n" "$seed" || status=1
done
exit $status
