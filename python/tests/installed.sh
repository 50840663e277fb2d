#!/usr/bin/env bash
# python/tests/installed.sh BUILD PYTHON SOURCE: installs the SDK of BUILD into a scratch
# folder and imports zeluser from it, as the docs say: its default library is the installed
# one, and a reader test file of the sample law 29 passes through it.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/sdk" >/dev/null
cd "$scratch"
PYTHONPATH="$scratch/sdk/lib/zeluser/python" "$2" - "$scratch/sdk" "$3" <<'PY'
import os, sys
import zeluser
sdk, source = sys.argv[1], sys.argv[2]
assert os.path.dirname(zeluser.__file__) == os.path.join(sdk, "lib", "zeluser", "python", "zeluser"), zeluser.__file__
assert zeluser.default_library() == os.path.join(sdk, "bin", "libzeluser_win64.dll"), zeluser.default_library()
test = zeluser.Library().run_test(os.path.join(source, "tests", "mat", "readers", "lecm29.toml"))
assert test.passed, test.checks
print("installed module: %s; %d checks of lecm29.toml passed" % (zeluser.__file__, len(test.checks)))
PY
