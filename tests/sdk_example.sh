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

# Debug builds: a Fortran law that writes past its state array, built with zeluser-build
# --debug, with --flags and with CMake's ZELUSER_USER_DEBUG, stops in the runtime's bounds
# check with the line of the write; the runtime's own message, whole lines.
if printf '%s\n' "${examples[@]}" | grep -qx von_mises_fortran; then
  echo "=== debug builds: tests/fortran/past_bounds.f90"
  law=$2/tests/fortran/past_bounds.f90
  zelhost=$scratch/sdk/bin/zelhost
  configure=(-DCMAKE_PREFIX_PATH="$scratch/sdk")
  if [ -f "$zelhost.exe" ]; then
    zelhost=$zelhost.exe
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$scratch/sdk/lib/cmake/zeluser/mingw-w64-x86_64.cmake"
                -Dzeluser_DIR="$scratch/sdk/lib/cmake/zeluser")
  fi
  mkdir -p "$scratch/debug/cmake"
  cat >"$scratch/debug/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(past_bounds LANGUAGES CXX)
find_package(zeluser 0.1 REQUIRED)
zeluser_add_user_library(past_bounds SOURCES $law)
CMAKE
  cmake -S "$scratch/debug/cmake" -B "$scratch/debug/cmake/build" "${configure[@]}" -DZELUSER_USER_DEBUG=ON >/dev/null
  cmake --build "$scratch/debug/cmake/build" >/dev/null
  "$scratch/sdk/bin/zeluser-build" --debug -o "$scratch/debug/plain/libzeluser_win64.dll" "$law" >/dev/null
  "$scratch/sdk/bin/zeluser-build" --flags '-fcheck=bounds -O1' -o "$scratch/debug/flags/libzeluser_win64.dll" "$law" >/dev/null
  line=$(grep -n 'uvar(i, k) = uvar(i, k - 1)' "$law" | cut -d: -f1)
  expected="At line $line of file $law
Fortran runtime error: Index '3' of dimension 2 of array 'uvar' above upper bound of 2"
  for library in "$scratch/debug/cmake/build/libzeluser_win64.dll" "$scratch/debug"/{plain,flags}/libzeluser_win64.dll; do
    status=0
    (cd "$scratch/debug" && "${runner[@]}" "$zelhost" --library "$library" mat --law 30 --si '               1000.' \
      --path uniaxial --steps 2 --increment 1e-4 --state 53:2 >stdout.txt 2>stderr.txt) || status=$?
    got=$(tr -d '\r' <"$scratch/debug/stderr.txt" | grep -A1 '^At line ' || true)
    # The driver fails the run as one that a routine ended (exit code 10), after the
    # runtime's own message.
    if [ "$status" -ne 10 ] || [ "$got" != "$expected" ]; then
      echo "sdk_example: $library should stop with status 10 and" >&2
      echo "$expected" >&2
      echo "not with status $status and:" >&2
      cat "$scratch/debug/stderr.txt" >&2
      exit 1
    fi
  done
  echo "sdk_example: the debug builds stop at line $line of past_bounds.f90 with the runtime's bounds message"
fi

# A C++ law with an index past a local array, built with zeluser-build --debug: the
# undefined-behaviour trap stops it at that line, which the driver's crash report names
# (backward-cpp's source line on ELF, our reader of the DLL's line tables on PE).
echo "=== debug builds: tests/debug/past_bounds.cpp"
law=$2/tests/debug/past_bounds.cpp
zelhost=$scratch/sdk/bin/zelhost
[ ! -f "$zelhost.exe" ] || zelhost=$zelhost.exe
"$scratch/sdk/bin/zeluser-build" --debug -o "$scratch/debug_cpp/libzeluser_win64.dll" "$law" >/dev/null
line=$(grep -n 'eps\[c\] = ' "$law" | cut -d: -f1)
status=0
(cd "$scratch/debug_cpp" && "${runner[@]}" "$zelhost" --library "$scratch/debug_cpp/libzeluser_win64.dll" mat --law 30 \
  --si '               1000.                  7.' --path uniaxial --steps 2 --increment 1e-4 \
  >stdout.txt 2>stderr.txt) || status=$?
tr -d '\r' <"$scratch/debug_cpp/stderr.txt" >"$scratch/debug_cpp/stderr.lf"
first=$(grep -m1 '^zelhost: ' "$scratch/debug_cpp/stderr.lf" || true)
expected_first="zelhost: illegal instruction in ENG_SIGEPS (slot SIGEPS30) at step 1, time 1e-06, iteration 0"
if [ "$status" -ne 6 ] || [ "$first" != "$expected_first" ] ||
   ! { grep -qF "Source \"$law\", line $line, in SIGEPS30 " "$scratch/debug_cpp/stderr.lf" ||
       grep -qxF "    at $law:$line" "$scratch/debug_cpp/stderr.lf"; }; then
  echo "sdk_example: the debug build of $law should stop with status 6, the line" >&2
  echo "$expected_first" >&2
  echo "and a frame at line $line of $law; not with status $status and:" >&2
  cat "$scratch/debug_cpp/stderr.txt" >&2
  exit 1
fi
echo "sdk_example: the debug build of past_bounds.cpp stops at line $line with the crash report"

# The README's complete Fortran example, as written there, is isotropic elasticity with
# shear strains as tensor components: every stress of a mixed strain path against
# lambda tr(eps) + 2 G eps.
if printf '%s\n' "${examples[@]}" | grep -qx von_mises_fortran; then
  echo "=== README.md: my_law.f90"
  mkdir -p "$scratch/readme"
  awk '/^A complete example, a law of your own for slot 30/ { found = 1 }
       found && /^```fortran$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside' "$2/README.md" >"$scratch/readme/my_law.f90"
  [ -s "$scratch/readme/my_law.f90" ] || { echo "sdk_example: README.md holds no my_law.f90" >&2; exit 1; }
  "$scratch/sdk/bin/zeluser-build" -o "$scratch/readme/libzeluser_win64.dll" "$scratch/readme/my_law.f90" >/dev/null
  for k in 1 2 3; do echo "1e-4,2e-4,-1e-4,3e-4,-2e-4,1e-4"; done >"$scratch/readme/path.csv"
  (cd "$scratch/readme" && "${runner[@]}" "$zelhost" --library "$scratch/readme/libzeluser_win64.dll" mat --law 30 \
    --si '             210000.                 0.3' --path path.csv --csv mat.csv >/dev/null)
  tr -d '\r' <"$scratch/readme/mat.csv" | awk -F, -v E=210000 -v nu=0.3 '
    NR == 1 { next }  # then row 0, the state before the first step, and the three steps
    { g = E / (2 * (1 + nu)); lambda = E * nu / ((1 + nu) * (1 - 2 * nu)); trace = $2 + $3 + $4
      for (c = 0; c < 6; ++c) {
        want = 2 * g * $(2 + c) + (c < 3 ? lambda * trace : 0); got = $(8 + c)
        if ((got - want) ^ 2 > (1e-12 * (abs(want) + 1)) ^ 2) {
          printf "sdk_example: README my_law.f90, step %d, stress column %d: %.17g, expected %.17g\n", $1, 8 + c, got, want
          bad = 1
        }
      }
      ++rows }
    function abs(x) { return x < 0 ? -x : x }
    END { if (bad || rows != 4) { if (!bad) print "sdk_example: README my_law.f90 ran " rows - 1 " steps, not 3"; exit 1 } }' >&2
  echo "sdk_example: the README's my_law.f90 gives lambda tr(eps) + 2 G eps in every component"
fi

# The Windows SDK's own tools: its Wine runner, in a prefix of its own, runs a Fortran law
# that writes to address 0; the library names the fault's place and the addr2line command
# for it, and zeluser-frames turns the report's frame in the law into its source line.
if [ -f "$scratch/sdk/bin/zelhost.exe" ] && printf '%s\n' "${examples[@]}" | grep -qx von_mises_fortran; then
  echo "=== Windows SDK: zeluser-wine and zeluser-frames on tests/fortran/null_write.f90"
  export ZELUSER_WINEPREFIX=$scratch/wine
  trap '"$scratch/sdk/bin/zeluser-wine" --stop; rm -rf "$scratch"' EXIT
  law=$2/tests/fortran/null_write.f90
  mkdir -p "$scratch/crash"
  "$scratch/sdk/bin/zeluser-build" -o "$scratch/crash/libzeluser_win64.dll" "$law" >/dev/null 2>&1
  status=0
  (cd "$scratch/crash" && "$scratch/sdk/bin/zeluser-wine" "$scratch/sdk/bin/zelhost.exe" \
    --library "$scratch/crash/libzeluser_win64.dll" mat --law 30 --si '               1000.' \
    --path uniaxial --steps 2 --increment 1e-4 >stdout.txt 2>report.txt) || status=$?
  report=$(tr -d '\r' <"$scratch/crash/report.txt")
  fail() { echo "sdk_example: $1; the report, exit status $status:" >&2; echo "$report" >&2; exit 1; }
  [ "$status" -eq 6 ] || fail "zelhost.exe should exit 6 on the crash"
  line=$(grep -n '^  nowhere = depsxx(1)$' "$law" | cut -d: -f1)
  frame=$(grep -m1 '^#[0-9]* 0x[0-9a-f]* in .*\\libzeluser_win64\.dll +0x[0-9a-f]*$' <<<"$report") ||
    fail "no frame in libzeluser_win64.dll"
  module=${frame#* in }; module=${module% +0x*}
  offset=${frame##* +}  # 0x...
  # The offset in .text: the module offset less the section's, from the file's headers.
  text=$(x86_64-w64-mingw32-objdump -h "$scratch/crash/libzeluser_win64.dll" | awk '$2 == ".text" { print $4 }')
  image=$(x86_64-w64-mingw32-objdump -p "$scratch/crash/libzeluser_win64.dll" | awk '$1 == "ImageBase" { print $2 }')
  in_text=$(printf '0x%x' $((offset - (16#$text - 16#$image))))
  expected="zeluser: the fault is at $module +$offset, in the source: x86_64-w64-mingw32-addr2line -f -e libzeluser_win64.dll -j .text $in_text"
  [ "$(sed -n 2p <<<"$report")" = "$expected" ] || fail "its second line should be
$expected"
  where=$(cd "$scratch/crash" && x86_64-w64-mingw32-addr2line -f -e libzeluser_win64.dll -j .text "$in_text" | tr '\n' ' ')
  [ "$where" = "sigeps30_ $law:$line " ] || fail "its addr2line command gives $where, not sigeps30_ $law:$line"
  symbolized=$("$scratch/sdk/bin/zeluser-frames" "$scratch/crash/report.txt")
  grep -qxF "$frame: sigeps30_ at $law:$line" <<<"$symbolized" ||
    { echo "$symbolized" >&2; fail "zeluser-frames should give the line $frame: sigeps30_ at $law:$line"; }
  # Every other line passes unchanged, in its order.
  [ "$(grep -v '^#' <<<"$symbolized")" = "$(grep -v '^#' <<<"$report")" ] || fail "zeluser-frames changed lines other than frames"
  echo "sdk_example: the crash names $module +$offset, and zeluser-frames gives sigeps30_ at line $line of null_write.f90"
  "$scratch/sdk/bin/zeluser-wine" --stop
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
