#!/usr/bin/env bash
# tests/sdk_example.sh [--runner RUNNER] BUILD SOURCE [EXAMPLE...]: installs the SDK of the
# build BUILD into a scratch folder, as a user does, and builds and checks each example law
# (default von_mises; von_mises_fortran, its Fortran twin) out of tree against it, its
# zelhost run through RUNNER (a Wine wrapper for a Windows SDK). With both, also a library
# of the Fortran reader and the C++ stress update from zeluser-build; every build of the law
# must list and compute what the C++ example's CMake build does, byte for byte.
set -euo pipefail
runner=()
if [ "${1:-}" = --runner ]; then
  runner=("$2")
  shift 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/sdk" >/dev/null
examples=("${@:3}")
[ ${#examples[@]} -gt 0 ] || examples=(von_mises)
for example in "${examples[@]}"; do
  echo "=== examples/$example"
  "$2/examples/von_mises/check.sh" --example "$2/examples/$example" "$scratch/sdk" "$scratch/$example" "${runner[@]}"
done
if [ -d "$scratch/von_mises" ] && [ -d "$scratch/von_mises_fortran" ]; then
  echo "=== examples/von_mises_fortran/lecm30.f90 with examples/von_mises/sigeps30.cpp"
  "$2/examples/von_mises/check.sh" --example "$2/examples/von_mises_fortran" \
    --plain "$2/examples/von_mises_fortran/lecm30.f90" --plain "$2/examples/von_mises/sigeps30.cpp" \
    "$scratch/sdk" "$scratch/mixed" "${runner[@]}"
  reference=$scratch/von_mises/cmake
  for build in "$scratch/von_mises/plain" "$scratch"/{von_mises_fortran,mixed}/{cmake,plain}; do
    for file in mat.csv zelhost-mat/SOmat_0030.scr zelhost-mat/trace.log; do
      cmp "$reference/$file" "$build/$file" ||
        { echo "sdk_example: $build/$file differs from the C++ example's" >&2; exit 1; }
    done
  done
  echo "sdk_example: the Fortran and mixed builds' stresses, SO listing and trace are the C++ example's"
fi
[ -f "$scratch/sdk/bin/zelhost.exe" ] && exit 0

# A project of C++ routines alone never looks for a Fortran compiler.
log=$(cmake -S "$2/examples/von_mises" -B "$scratch/cpp_only" -DCMAKE_PREFIX_PATH="$scratch/sdk" \
  -DCMAKE_Fortran_COMPILER=/no/such/gfortran 2>&1) || { echo "$log" >&2; exit 1; }
if grep -Eq "The Fortran compiler identification|Looking for a Fortran compiler|Fortran compiler.*not" <<<"$log"; then
  echo "sdk_example: configuring the C++ example looked for Fortran:" >&2
  echo "$log" >&2
  exit 1
fi

# Called inside a function, where CMake cannot enable a language, the Fortran example stops
# at configure time with a message naming the source and the function.
mkdir "$scratch/in_function"
cat >"$scratch/in_function/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(in_function LANGUAGES CXX)
find_package(zeluser 0.1 REQUIRED)
function(add_my_laws)
  zeluser_add_user_library(in_function SOURCES $2/examples/von_mises_fortran/lecm30.f90)
endfunction()
add_my_laws()
CMAKE
status=0
log=$(cmake -S "$scratch/in_function" -B "$scratch/in_function/build" -DCMAKE_PREFIX_PATH="$scratch/sdk" 2>&1) || status=$?
expected="zeluser: the Fortran source $2/examples/von_mises_fortran/lecm30.f90 needs Fortran enabled at file scope, not in the function add_my_laws(): call zeluser_add_user_library outside it, or name Fortran in the project's languages"
# CMake wraps a message at blanks: its lines joined again.
message=$(sed -n '/^CMake Error/,/^Call Stack/p' <<<"$log" | sed '1d;$d' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
if [ "$status" -eq 0 ] || [ "$message" != "$expected" ]; then
  echo "sdk_example: zeluser_add_user_library in a function should stop with the message" >&2
  echo "$expected" >&2
  echo "not:" >&2
  echo "$log" >&2
  exit 1
fi
