#!/bin/sh
# Differential run of the output edit descriptors and of format strings against
# gfortran, by hand (not part of the tests): N random cases per descriptor (default
# 1000000); KIND FORMAT is the format strings, READ the formatted reads.
#   tests/oracle/diff/run.sh [N] [SEED] [KIND...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
n=${1:-1000000}
seed=${2:-0x9E3779B97F4A7C15}
if [ $# -gt 2 ]; then shift 2; kinds=$*; else kinds="F F0 E ES G P L I EN ZERO NEG R4 RN LIST FORMAT READ"; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gfortran -O1 -o "$tmp/edit_oracle" "$here/edit_oracle.f90"
gfortran -O1 -o "$tmp/format_out" "$here/../format_out.f90"
g++ -std=c++20 -O2 -ffp-contract=off -I"$root" -o "$tmp/edit_diff" "$here/edit_diff.cpp" "$root/frame/io/edit_output.cpp" "$root/frame/io/edit_input.cpp"
io=$(ls "$root"/frame/io/*.cpp)  # the whole I/O layer
g++ -std=c++20 -O2 -ffp-contract=off -I"$root" -I"$root/include" -o "$tmp/format_diff" "$here/format_diff.cpp" $io -lpthread
gfortran -O1 -o "$tmp/record_in" "$here/../record_in.f90"
g++ -std=c++20 -O2 -ffp-contract=off -I"$root" -I"$root/include" -o "$tmp/read_diff" "$here/read_diff.cpp" $io -lpthread
status=0
for k in $kinds; do
    if [ "$k" = FORMAT ] || [ "$k" = READ ]; then
        # Both sides write each case to a file of their own in the scratch folder.
        tool=format_diff oracle=format_out
        [ "$k" = FORMAT ] || tool=read_diff oracle=record_in
        (cd "$tmp" && ./$tool cases "$n" "$seed" | ./$oracle | ./$tool check "$n" "$seed") || status=1
    else
        "$tmp/edit_diff" cases "$k" "$n" "$seed" | "$tmp/edit_oracle" | "$tmp/edit_diff" check "$k" "$n" "$seed" || status=1
    fi
done
exit $status
