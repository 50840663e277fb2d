#!/bin/sh
# Rebuilds the golden files of tests/edit_test.cpp and tests/format_test.cpp with gfortran
# (the runtime they pin down). Run from anywhere; writes next to this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for p in list_out edit_out read_in format_out record_in; do
    gfortran -O0 -o "$tmp/$p" "$here/$p.f90"
done
"$tmp/list_out" > "$here/list_out.golden"
"$tmp/edit_out" > "$here/edit_out.golden"
"$tmp/read_in" < "$here/read_cases.txt" > "$here/read_in.golden"
# These two write scratch files of their own into the working directory.
(cd "$tmp" && ./format_out < "$here/format_cases.txt") > "$here/format_out.golden"
(cd "$tmp" && ./record_in < "$here/record_in_cases.txt") > "$here/record_in.golden"
