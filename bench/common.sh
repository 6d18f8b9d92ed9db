# shellcheck shell=bash disable=SC2034  # the variables are the sourcing script's
# Sourced by bench/run and by each of its parts run alone: the boxes, the
# figures' helpers and the judging of a figure against its goal.
# The caller sets `bin` (the native programs) and `work` (a scratch folder);
# bench_alone does both for a part run by itself.

box_pids=()
box_starts=0
# What the boxes answer: A0 is 128 of 255, B2 is on.
box_answers=(--analog "0=128" --binary "2=1")
failed_runs=0
misses=0

say() { echo "bench/${bench_name:-run}: $*" >&2; }

field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p; s/^$2=\([^ ]*\).*/\1/p" <<<"$1" | head -n 1; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
at_most() { awk "BEGIN { exit !($1 <= $2) }"; }
below() { awk "BEGIN { exit !($1 < $2) }"; }

# A figure of orphy record's summary, kept in $work/KEY.err.
summary_field() {  # summary_field KEY WHAT
  case $2 in
    median) sed -n 's/.*start lateness: median \([0-9.]*\) ms.*/\1/p' "$work/$1.err" ;;
    p99) sed -n 's/.*99th percentile \([0-9.]*\) ms.*/\1/p' "$work/$1.err" ;;
    last) sed -n 's/.*, last \([0-9.]*\) ms$/\1/p' "$work/$1.err" ;;
    samples) sed -n 's/^orphy: \([0-9]*\) samples every.*/\1/p' "$work/$1.err" ;;
    skipped) sed -n 's/.*ticks skipped: \([0-9]*\);.*/\1/p' "$work/$1.err" ;;
    interval) sed -n 's/.* samples every \([0-9.]*\) s to.*/\1/p' "$work/$1.err" ;;
  esac | head -n 1
}

met=
judge() {  # judge VALUE LIMIT [under]: met is "yes", or "NO" counted as a miss
  local within=at_most
  [ "${3:-}" = under ] && within=below
  if [ "$1" = failed ] || [ -z "$1" ] || ! "$within" "$1" "$2"; then
    misses=$((misses + 1))
    met=NO
  else
    met=yes
  fi
}

stop_box() {  # stops every box started
  local pid
  for pid in "${box_pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid"
      wait "$pid" 2>/dev/null || true
    fi
  done
  box_pids=()
}

start_box() {  # start_box LINK OPTIONS...: the only box
  stop_box
  add_box "$@"
}

add_box() {  # add_box LINK OPTIONS...: one more box, the others go on
  local link=$1 box_pid
  shift
  # Each box has its own log: the previous box's "ready" must not count.
  box_log=$work/box.$((++box_starts)).log
  : >"$box_log"
  "$bin/orphy-box" --link "$link" --quiet "$@" >"$box_log" 2>&1 &
  box_pid=$!
  box_pids+=("$box_pid")
  for _ in $(seq 200); do
    grep -qs '^orphy-box: ready' "$box_log" && return 0
    if ! kill -0 "$box_pid" 2>/dev/null; then
      say "orphy-box ended before it was ready ($box_log):"
      cat "$box_log" >&2
      exit 1
    fi
    sleep 0.05
  done
  say "orphy-box not ready after 10 s ($box_log):"
  cat "$box_log" >&2
  exit 1
}

# The boxes stop; the logs stay when the run fails: they say why.
bench_finish() {
  local status=$?
  stop_box
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
  else
    say "logs of this run kept in $work"
  fi
}

# bench_alone NAME PROGRAM...: a part run by itself, on programs built
# already in BUILD_DIR (default build/native), its boxes on links of its
# own (com2, com3 in its scratch folder), so that it never takes a build's.
bench_alone() {
  local program
  bench_name=$1
  shift
  cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 2
  root=$PWD
  build=$(realpath -m "${BUILD_DIR:-build/native}")
  bin=$build/bin
  for program in "$@"; do
    if [ ! -x "$bin/$program" ]; then
      say "$bin/$program is not built (cmake --preset native && cmake --build build/native --target $*)"
      exit 2
    fi
  done
  export LC_ALL=C.UTF-8
  work=$(mktemp -d "/tmp/orphy-bench-${bench_name%.*}-XXXXXX")
  com2=$work/com2
  com3=$work/com3
  trap bench_finish EXIT
}

# The end of a part run alone: its status says whether every goal was met.
bench_verdict() {
  echo
  echo "Goals missed: $misses; failed measurements: $failed_runs."
  [ "$misses" -eq 0 ] && [ "$failed_runs" -eq 0 ]
}
