#!/usr/bin/env bash
# tests/report/in_browser.sh PAGE.html OUT_DIR: renders a run report in headless Chromium and
# checks what a reader sees: the page prints to a PDF, every plot of it in the DOM has curves
# with points, and the screenshot holds the first curve's colour along its line, not only in
# its legend.
set -euo pipefail
page=$(realpath "$1") out=$2
here=$(dirname "$0")
mkdir -p "$out"
browser=$(command -v chromium || command -v chromium-browser) || {
  echo "in_browser: no chromium (tools/setup report installs it)" >&2; exit 1; }
run() { timeout 120 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars "$@" "file://$page" 2>/dev/null; }

run --print-to-pdf="$out/report.pdf" >/dev/null
[ "$(head -c 5 "$out/report.pdf")" = "%PDF-" ] || { echo "in_browser: $page did not print to a PDF" >&2; exit 1; }

run --dump-dom >"$out/report.dom"
plots=$(grep -c '^<svg ' "$out/report.dom" || true)
[ "$plots" -ge 1 ] || { echo "in_browser: $page shows no plot" >&2; exit 1; }
# A curve with points: a polyline of two points or more, in every plot.
awk -v plots="$plots" '
  /^<svg / { ++svg } 
  /^<polyline / { match($0, /points="[^"]*"/); n = split(substr($0, RSTART + 8, RLENGTH - 9), p, " ")
                  if (n >= 2) curves[svg] = 1 }
  END { for (k = 1; k <= plots; ++k) if (!(k in curves)) { print "in_browser: plot " k " has no curve with points"; exit 1 } }
' "$out/report.dom" >&2

run --screenshot="$out/report.png" --window-size=1100,1400 >/dev/null
# The first curve's colour; its legend mark alone is 28 x 2 pixels.
blue=$(python3 "$here/png_colour.py" "$out/report.png" 1f5fa8)
[ "$blue" -gt 200 ] || { echo "in_browser: the screenshot of $page shows $blue pixels of its first curve" >&2; exit 1; }
echo "in_browser: $page renders: a PDF, $plots plot(s) with curves, $blue pixels of the first curve on screen"
