#!/usr/bin/env bash
# tests/sdk_example.sh BUILD SOURCE [EXAMPLE...]: installs the SDK of the build BUILD into a
# scratch folder, as a user does, and builds and checks each example law (default
# von_mises; von_mises_fortran, its Fortran twin) out of tree against it.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/sdk" >/dev/null
examples=("${@:3}")
[ ${#examples[@]} -gt 0 ] || examples=(von_mises)
for example in "${examples[@]}"; do
  echo "=== examples/$example"
  "$2/examples/von_mises/check.sh" --example "$2/examples/$example" "$scratch/sdk" "$scratch/$example"
done
# A project of C++ routines alone never looks for a Fortran compiler.
log=$(cmake -S "$2/examples/von_mises" -B "$scratch/cpp_only" -DCMAKE_PREFIX_PATH="$scratch/sdk" \
  -DCMAKE_Fortran_COMPILER=/no/such/gfortran 2>&1) || { echo "$log" >&2; exit 1; }
if grep -Eq "The Fortran compiler identification|Looking for a Fortran compiler|Fortran compiler.*not" <<<"$log"; then
  echo "sdk_example: configuring the C++ example looked for Fortran:" >&2
  echo "$log" >&2
  exit 1
fi
