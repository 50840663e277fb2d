#!/usr/bin/env bash
# tests/sdk_example.sh BUILD SOURCE: installs the SDK of the build BUILD into a scratch
# folder, as a user does, and builds and checks the example law out of tree against it.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/sdk" >/dev/null
"$2/examples/von_mises/check.sh" "$scratch/sdk" "$scratch/example"
