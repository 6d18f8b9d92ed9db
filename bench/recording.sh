#!/usr/bin/env bash
# Sourced by bench/run: `orphy record` of A0 at its shortest interval against
# orphy-box --pace 9600, beside what a user would do without it: a shell loop
# that runs `sondrel_orphy3 ead 0` and then sleeps the interval.
#
#   RECORD_SECONDS=60   length of the recording and of the loop (default 60)
#   RECORD_LONG=1       also a recording ten times as long, for its memory
#                       (without it, flat memory is shown by a run a sixth as
#                       long beside the full one, and by the fake-clock test
#                       of a 10-hour recording that takes no memory per row),
#                       and a --continuous recording of 300 s instead of 60
#   CONTINUOUS_SECONDS  length of the --continuous recording (default 60, or
#                       300 with RECORD_LONG=1); its resident size is read
#                       from /proc every 5 s (an hour of it on the fake
#                       clock is RecordingSchedule.UntilStopped... in
#                       tests/recording: no allocation per row)
#
# The loop runs on its own box at Com3 while the recording runs at Com2, so
# that both take the same minute.

record_seconds=${RECORD_SECONDS:-60}
record_long=${RECORD_LONG:-0}
continuous_default=60
[ "$record_long" = 1 ] && continuous_default=300
continuous_seconds=${CONTINUOUS_SECONDS:-$continuous_default}
declare -A rec

record_once() {  # record_once KEY SECONDS: one recording, timed by orphy-bench-runs
  local key=$1 seconds=$2
  rec[$key]=$("$bin/orphy-bench-runs" --runs 1 --warm-up 0 -- "$bin/orphy" record --port "$com2" --channels A0 \
              --every min --for "${seconds}s" -o "$work/$key.csv" 2>"$work/$key.err") || true
  if [ -z "${rec[$key]}" ] || [ "$(field "${rec[$key]}" failures)" != 0 ] || [ -z "$(summary_field "$key" median)" ]; then
    say "recording $key failed:"
    cat "$work/$key.err" >&2
    rec[$key]=failed
    failed_runs=$((failed_runs + 1))
  fi
}

# The loop as a user writes it; it writes how many samples it started and
# the first and last start times (microseconds) to its file.
loop_script='
interval=$1 seconds=$2 program=$3 out=$4
now() { local t=$EPOCHREALTIME; echo "${t/[.,]/}"; }
first=$(now) last=$first count=0
while [ $(( $(now) - first )) -lt $(( seconds * 1000000 )) ]; do
  last=$(now)
  count=$((count + 1))
  "$program" ead 0 >/dev/null
  sleep "$interval"
done
echo "$count $first $last" >"$out"
'

measure_recording() {
  say "orphy record of A0 at its shortest interval, box at 9600 baud (${record_seconds} s, and a shell loop beside it)"
  start_box "$com2" "${box_answers[@]}" --pace 9600
  local short=$((record_seconds / 6))
  [ "$short" -lt 5 ] && short=5
  record_once short "$short"
  if [ "$record_long" = 1 ]; then
    say "and ten times as long ($((record_seconds * 10)) s)"
    record_once long $((record_seconds * 10))
  fi

  # The loop's box on Com3, paced alike, started beside the recording's.
  # (add_box waits for it and reports a box that never starts; stop_box ends both.)
  add_box "$com3" "${box_answers[@]}" --pace 9600
  interval=$(summary_field short interval)
  interval=${interval:-0.112}
  ORPHY_COM3=$com3 "$bin/orphy-bench-runs" --runs 1 --warm-up 0 -- /bin/bash -c "$loop_script" loop "$interval" \
    "$record_seconds" "$bin/sondrel_orphy3" "$work/loop.txt" >"$work/loop.line" 2>>"$work/runs.log" &
  local loop_pid=$!
  record_once full "$record_seconds"
  wait "$loop_pid" || true
  stop_box
  measure_continuous
  rec[loop]=$(cat "$work/loop.line")
  if [ ! -s "$work/loop.txt" ] || [ -z "${rec[loop]}" ]; then
    say "the shell loop failed"
    rec[loop]=failed
    failed_runs=$((failed_runs + 1))
  fi
}

# A recording until stopped, ended by SIGINT: its resident size 5 s in, at
# the end and at its largest, read from /proc while it runs.
measure_continuous() {
  say "orphy record --continuous of A0 at its shortest interval for ${continuous_seconds} s, resident size every 5 s"
  start_box "$com2" "${box_answers[@]}" --pace 9600
  "$bin/orphy" record --port "$com2" --channels A0 --every min --continuous -o "$work/continuous.csv" \
    2>"$work/continuous.err" &
  local pid=$! elapsed=0 first="" last="" largest=0 kib
  while [ "$elapsed" -lt "$continuous_seconds" ]; do
    sleep 5
    elapsed=$((elapsed + 5))
    kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -z "$kib" ] && break
    [ -z "$first" ] && first=$kib
    last=$kib
    [ "$kib" -gt "$largest" ] && largest=$kib
  done
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" || true
  stop_box
  if [ -z "$first" ] || [ -z "$(summary_field continuous samples)" ]; then
    say "the --continuous recording failed:"
    cat "$work/continuous.err" >&2
    rec[continuous]=failed
    failed_runs=$((failed_runs + 1))
  else
    rec[continuous]="$first $last $largest $elapsed"
  fi
}

recording_rows=()
recording_row() { recording_rows+=("| $1 | $2 | $3 | $4 | $5 |"); }

recording_table() {
  local key cell
  for key in full short long; do
    [ -z "${rec[$key]:-}" ] && continue
    if [ "${rec[$key]}" = failed ]; then
      recording_row "recording ($key): failed" "failed" "—" "—" "NO"
      misses=$((misses + 1))
      continue
    fi
  done
  local full=${rec[full]:-failed}
  local loop_line=${rec[loop]:-failed}
  local count=0 first=0 last=0 interval
  interval=$(summary_field short interval)
  interval=${interval:-0.112}
  if [ "$loop_line" != failed ]; then
    read -r count first last <"$work/loop.txt"
  fi
  local loop_achieved="—" loop_drift="—" loop_share="—"
  if [ "$loop_line" != failed ] && [ "$count" -gt 1 ]; then
    loop_achieved="$(calc "($last - $first) / ($count - 1) / 1000" 1) ms"
    loop_drift="$(calc "(($last - $first) / 1000000 - ($count - 1) * $interval)" 2) s behind after $count samples"
    loop_share="$(calc "$(field "$loop_line" cpu_share_pct_median)") %"
  fi
  if [ "$full" != failed ]; then
    local median p99 last_late samples skipped
    median=$(summary_field full median)
    p99=$(summary_field full p99)
    last_late=$(summary_field full last)
    samples=$(summary_field full samples)
    skipped=$(summary_field full skipped)
    judge "$median" 0.2
    recording_row "sample start lateness, median" "$median ms" "—" "≤ 0.2 ms" "$met"
    judge "$p99" 1
    recording_row "sample start lateness, 99th percentile" "$p99 ms" "—" "≤ 1 ms" "$met"
    judge "$last_late" 1
    recording_row "the last sample's lateness (drift)" "$last_late ms, sample $samples" "$loop_drift" "≤ 1 ms" "$met"
    recording_row "interval kept" "$interval s exactly ($samples samples, $skipped ticks skipped)" "$loop_achieved" "—" "—"
    judge "$(field "$full" cpu_share_pct_median)" 0.5
    recording_row "processor time (user + system) per wall time" "$(calc "$(field "$full" cpu_share_pct_median)" 3) % ($(calc "$(field "$full" cpu_ms_median)") ms)" \
      "$loop_share" "≤ 0.5 %" "$met"
    for key in short full long; do
      local line=${rec[$key]:-}
      [ -z "$line" ] || [ "$line" = failed ] && continue
      local kib seconds_run
      kib=$(field "$line" maxrss_kib_max)
      seconds_run=$(calc "$(field "$line" wall_ms_median) / 1000" 0)
      judge "$(calc "$kib / 1024" 3)" 4
      recording_row "peak resident size, a ${seconds_run} s recording ($(summary_field "$key" samples) samples)" \
        "$(calc "$kib / 1024") MiB" "—" "≤ 4 MiB" "$met"
    done
  fi
  continuous_rows
}

continuous_rows() {
  local line=${rec[continuous]:-}
  [ -z "$line" ] && return
  if [ "$line" = failed ]; then
    recording_row "resident size of a --continuous recording" "failed" "—" "flat" "NO"
    misses=$((misses + 1))
    return
  fi
  local first last largest seconds growth
  read -r first last largest seconds <<<"$line"
  growth=$(calc "($largest - $first)" 0)
  judge "$growth" 64
  recording_row "resident size of a --continuous recording: 5 s in, after $seconds s ($(summary_field continuous samples) samples), largest" \
    "$(calc "$first / 1024") MiB, $(calc "$last / 1024") MiB, $(calc "$largest / 1024") MiB (+$growth KiB)" "—" "flat: ≤ +64 KiB" "$met"
}

print_recording_table() {
  echo
  echo "Recording: \`orphy record --channels A0 --every min --for ${record_seconds}s\` (the shortest interval as measured on the box, $(summary_field short interval) s) against \`orphy-box --pace 9600\`; beside it, for the same ${record_seconds} s on a second paced box, a shell loop: \`sondrel_orphy3 ead 0\`, then \`sleep\` the interval. Lateness: from each sample's deadline on the monotonic clock to the start of its scan, as orphy's summary gives it (10 µs bins)."
  [ "$record_long" = 1 ] || echo "Memory over a longer run: RECORD_LONG=1 adds one ten times as long; by default a run a sixth as long stands beside the full one, and the fake-clock test of a 10-hour recording checks that no row takes memory."
  echo
  echo "| figure | orphy record | shell loop | goal | met |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${recording_rows[@]}"
}

# Alone: bench/recording.sh (RECORD_SECONDS=12 CONTINUOUS_SECONDS=10 for a short run).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # shellcheck source=bench/common.sh
  source "$(dirname "$0")/common.sh"
  bench_alone recording.sh orphy orphy-box orphy-bench-runs sondrel_orphy3
  measure_recording
  recording_table
  print_recording_table
  bench_verdict
fi
