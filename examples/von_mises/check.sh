#!/usr/bin/env bash
# examples/von_mises/check.sh [--example DIR] [--plain SOURCE]... SDK BUILD [RUNNER]
# Builds this example (or the law 30 of the example folder DIR, say ../von_mises_fortran)
# out of tree against the installed SDK, once with CMake and once with zeluser-build from
# the folder's sources (or the --plain ones, which may mix languages), checks with
# `zelhost info` that both fill LECM30 and SIGEPS30 and export every entry point, and
# drives each build's law with `zelhost mat` along uniaxial strain into plastic flow,
# checking every step against the closed form. A Windows SDK builds the PE DLL with its
# MinGW-w64 toolchain file; RUNNER (for instance a Wine wrapper) runs its zelhost.exe.
set -euo pipefail
usage() { echo "usage: $0 [--example DIR] [--plain SOURCE]... SDK BUILD [RUNNER]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
example=$here
sources=()
while [ $# -gt 0 ]; do
  case "$1" in
    --example) [ $# -ge 2 ] || usage; example=$(cd "$2" && pwd); shift 2 ;;
    --plain) [ $# -ge 2 ] || usage; sources+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
if [ ${#sources[@]} -eq 0 ]; then
  while IFS= read -r -d '' source; do sources+=("$source"); done \
    < <(find "$example" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.f90' -o -name '*.f' \) -print0 | sort -z)
fi
sdk=$(cd "$1" && pwd)
mkdir -p "$2"
build=$(cd "$2" && pwd)
runner=()
[ $# -lt 3 ] || runner=("$3")

configure=(-DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release)
zelhost=$sdk/bin/zelhost
if [ -f "$sdk/bin/zelhost.exe" ]; then
  # The toolchain file confines package searches to the MinGW-w64 root: name the package.
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$sdk/lib/cmake/zeluser/mingw-w64-x86_64.cmake"
              -Dzeluser_DIR="$sdk/lib/cmake/zeluser")
  zelhost=$sdk/bin/zelhost.exe
fi

echo "--- CMake: find_package(zeluser), zeluser_add_user_library"
cmake -S "$example" -B "$build/cmake" "${configure[@]}" >/dev/null
cmake --build "$build/cmake"
echo "--- zeluser-build"
"$sdk/bin/zeluser-build" -o "$build/plain/libzeluser_win64.dll" "${sources[@]}"

for variant in cmake plain; do
  info=$("${runner[@]}" "$zelhost" --library "$build/$variant/libzeluser_win64.dll" info | tr -d '\r')
  line=$(sed -n 3p <<<"$info")
  last=$(tail -n 1 <<<"$info")
  if [ "$line" != "user routines  LECM30 SIGEPS30" ] || [ "$last" != "33 of 33 entry points found" ]; then
    echo "check: zelhost info on the $variant build says:" >&2
    echo "$info" >&2
    exit 1
  fi
done
# Exactly the entry points are exported, and the PE DLL needs no DLL beyond Windows' own:
# the project's own checks of its export tables.
tests=$here/../../tests
for variant in cmake plain; do
  library=$build/$variant/libzeluser_win64.dll
  if [ -f "$sdk/bin/zelhost.exe" ]; then
    cmake -DLIBRARY="$library" -DEXPECTED="$sdk/share/zeluser/entry_points.txt" -DOBJDUMP=x86_64-w64-mingw32-objdump \
      "-DIMPORTS=KERNEL32.dll;msvcrt.dll" -P "$tests/check_dll_tables.cmake" >/dev/null
  else
    cmake -DLIBRARY="$library" -DEXPECTED="$sdk/share/zeluser/entry_points.txt" -DNM=nm \
      -P "$tests/check_exports.cmake" >/dev/null
  fi
done
echo "check: both builds fill LECM30 and SIGEPS30 and export exactly the 33 entry points"

# Steel in mm, t, s, MPa: E 210000, nu 0.3, yield stress 250, hardening modulus 1000
# (steel.si); 400 steps of 1e-5 strain yield at step 155 and go on into plastic flow.
for variant in cmake plain; do
  echo "--- zelhost mat on the $variant build"
  cd "$build/$variant"
  "${runner[@]}" "$zelhost" --library "$build/$variant/libzeluser_win64.dll" mat --law 30 --si-file "$here/steel.si" \
    --path uniaxial --steps 400 --increment 1e-5 --density 7.8e-9 --plot xx:xx --csv mat.csv --svg mat.svg
  awk -F, -v E=210000 -v nu=0.3 -v yield=250 -v H=1000 -v rho=7.8e-9 -f "$here/check_uniaxial.awk" mat.csv
  echo "--- zelhost mat check on the $variant build"
  "${runner[@]}" "$zelhost" --library "$build/$variant/libzeluser_win64.dll" mat check --law 30 \
    --si-file "$here/steel.si" --density 7.8e-9 --state 53 --run-dir check
done
