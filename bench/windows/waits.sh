#!/usr/bin/env bash
# The Windows waits' figures under wine64 beside orphy-box:
#   bench/windows/waits.sh WIN64_BUILD ORPHY_BOX [READS]
# Prints "name median_ms p99_ms" lines (see wait_figures.cpp).
set -euo pipefail
build=$(realpath "$1") box=$2 reads=${3:-200}
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/wine-prefix" "$build/wineprefix" "$build/ports" win64 >/dev/null
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# A server of its own start, so that nothing it prints mixes with the figures.
wineserver -p10 >/dev/null 2>&1 || true
out=$(mktemp)
trap 'rm -f "$out"' EXIT
bash "$root/tests/support/with_box.sh" "$box" "$build/ports/com2" "$build/bench-waits.transcript" --analog 0=128 \
  -- /usr/lib/wine/wine64 "$build/bin/orphy-bench-windows-waits.exe" "$reads" >"$out"
cat "$out"
