#!/usr/bin/env bash
# Starts orphy-box on LINK with the given options, runs COMMAND once the box
# is ready, stops the box. The exit status is COMMAND's.
#   run_with_box.sh BOX LINK [BOX OPTIONS...] -- COMMAND...
set -u
box=$1 link=$2
shift 2
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift

output=$(mktemp)
"$box" --link "$link" --quiet "${options[@]}" >"$output" 2>&1 &
box_pid=$!
trap 'kill -TERM "$box_pid" 2>/dev/null; wait "$box_pid" 2>/dev/null; rm -f "$output"' EXIT

for _ in $(seq 100); do
  grep -q '^orphy-box: ready' "$output" && break
  kill -0 "$box_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^orphy-box: ready' "$output"; then
  echo "orphy-box did not get ready:" >&2
  cat "$output" >&2
  exit 1
fi
"$@"
