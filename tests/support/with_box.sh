#!/usr/bin/env bash
# Runs a command while a simulated box answers on a port link, then stops
# the box. The command's exit status is the script's.
#   with_box.sh BOX LINK TRANSCRIPT [BOX OPTIONS...] -- COMMAND...
set -u
if [ $# -lt 5 ]; then
  echo "usage: $0 BOX LINK TRANSCRIPT [BOX OPTIONS...] -- COMMAND..." >&2
  exit 2
fi
box=$1 link=$2 transcript=$3
shift 3
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift

log=$(mktemp)
rm -f "$transcript"
: >"$transcript"
"$box" --link "$link" --transcript "$transcript" --quiet "${options[@]}" >"$log" 2>&1 &
box_pid=$!
stop_box() {
  kill -TERM "$box_pid" 2>/dev/null
  wait "$box_pid" 2>/dev/null
  rm -f "$log"
}
trap stop_box EXIT

# The box says when its link is in place; give it ten seconds.
for _ in $(seq 100); do
  grep -q '^orphy-box: ready' "$log" && break
  if ! kill -0 "$box_pid" 2>/dev/null; then
    echo "orphy-box ended before it was ready:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^orphy-box: ready' "$log"; then
  echo "orphy-box not ready after 10 s:" >&2
  cat "$log" >&2
  exit 1
fi

"$@"
