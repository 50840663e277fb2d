#!/usr/bin/env bash
# tests/doc_page.sh PAGE.md: runs the ```sh blocks of a documentation page, in order, as one
# script from the top of the source tree, stopping at the first command that fails: the
# page is run as a reader runs it.
set -euo pipefail
page=$1
cd "$(dirname "$0")/.."
script=$(awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0; next } inside' "$page")
[ -n "$script" ] || { echo "doc_page: $page holds no sh block" >&2; exit 1; }
echo "=== $page"
bash -euo pipefail -c "$script"
