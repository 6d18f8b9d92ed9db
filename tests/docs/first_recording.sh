#!/usr/bin/env bash
# Runs the README's first recording as a reader would type it: the box block
# in the background, then the record block, with the built commands first on
# PATH. Fails when the README's commands no longer work or no longer make the
# file and plot it promises.
#   first_recording.sh README BIN_DIR
set -euo pipefail
readme=$1
bin=$(realpath "$2")

# The lines of the ```sh block that follows "<!-- first-recording: NAME -->".
block() {
  awk -v tag="<!-- first-recording: $1 -->" '
    $0 == tag { found = 1; next }
    found && !inside && /^```/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }
  ' "$readme"
}
box_command=$(block box)
record_command=$(block record)
if [ -z "$box_command" ] || [ -z "$record_command" ]; then
  echo "FAIL: $readme has no first-recording box and record blocks"
  exit 1
fi

work=$(mktemp -d)
box_pid=
finish() {
  [ -n "$box_pid" ] && kill -TERM "$box_pid" 2>/dev/null && wait "$box_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
cd "$work"
export PATH="$bin:$PATH"

bash -c "exec $box_command" >box.log 2>&1 &
box_pid=$!
for _ in $(seq 100); do
  grep -q '^orphy-box: ready' box.log && break
  kill -0 "$box_pid" 2>/dev/null || { echo "FAIL: the box block ended:"; cat box.log; exit 1; }
  sleep 0.05
done
grep -q '^orphy-box: ready' box.log || { echo "FAIL: the box never became ready"; exit 1; }

echo "\$ $record_command"
bash -c "$record_command"

# Five seconds every half second: ten rows, A0 and A1 in volts, none empty.
header=$(head -n 1 first.csv)
[ "$header" = "elapsed (s),time,A0 (V),A1 (V),status" ] || { echo "FAIL: header '$header'"; exit 1; }
rows=$(tail -n +2 first.csv | wc -l)
[ "$rows" -eq 10 ] || { echo "FAIL: $rows rows, not 10"; cat first.csv; exit 1; }
if tail -n +2 first.csv | awk -F, '$3 == "" || $4 == "" || $5 != "" { bad = 1 } END { exit !bad }'; then
  echo "FAIL: a row with an empty reading or a status"
  cat first.csv
  exit 1
fi
grep -q '<svg' first.svg || { echo "FAIL: first.svg is no SVG picture"; exit 1; }
echo "PASS: the README's first recording made first.csv ($rows rows) and first.svg"
