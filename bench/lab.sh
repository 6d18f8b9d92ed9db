#!/usr/bin/env bash
# Sourced by bench/run, or run alone: a recording of A0 at the shortest
# interval started through `orphy lab` as its page starts one (the secret
# from api/state, a POST of api/start), against orphy-box --pace 9600, with
# the page's live data polled as an open page polls it and the page itself
# open in headless chromium (bench/lab_page.mjs). Its start lateness comes
# from the rows' own times (the lab prints no summary).
#
#   LAB_SECONDS=60     length of the recording (default 60)
#   LAB_BROWSER=0      no chromium, only the polling client (default: the
#                      page is open when chromium and web/node_modules are there)
#   LAB_CHECK=1        first the same reading of an `orphy record --view` of
#                      the same length, beside the summary orphy record prints:
#                      the two ways of measuring side by side

lab_seconds=${LAB_SECONDS:-60}
lab_browser=${LAB_BROWSER:-}
lab_check=${LAB_CHECK:-0}
lab_line=
lab_check_line=
lab_share=
lab_interval=

# Clock ticks of user + system time of a process so far.
lab_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# The shortest interval as `orphy record --every min` measures it on the
# box: the one recording.sh used, or a 2 s recording's.
lab_shortest() {
  local interval
  interval=$(summary_field short interval 2>/dev/null || true)
  if [ -z "$interval" ]; then
    "$bin/orphy" record --port "$com2" --channels A0 --every min --for 2s -o "$work/lab-interval.csv" \
      2>"$work/lab-interval.err" || true
    interval=$(summary_field lab-interval interval)
  fi
  echo "${interval:-0.137}"
}

lab_check_run() {
  say "the same reading of orphy record --view beside its summary (${lab_seconds} s)"
  "$bin/orphy" record --port "$com2" --channels A0 --every "$lab_interval" --for "${lab_seconds}s" --view \
    --view-linger 600 -o "$work/lab-check.csv" 2>"$work/lab-check.err" &
  local pid=$! url=
  for _ in $(seq 100); do
    url=$(sed -n 's/^view: \(http[^ ]*\)$/\1/p' "$work/lab-check.err")
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -n "$url" ]; then
    lab_check_line=$(node "$root/bench/lab_page.mjs" view "$url" 2>>"$work/lab-check.err") || lab_check_line=
  fi
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$lab_check_line" ] || [ -z "$(summary_field lab-check median)" ]; then
    say "the orphy record --view check failed:"
    cat "$work/lab-check.err" >&2
    lab_check_line=failed
    failed_runs=$((failed_runs + 1))
  fi
}

measure_lab() {
  if [ -z "$lab_browser" ]; then
    lab_browser=0
    [ -x "${ORPHY_CHROMIUM:-/usr/bin/chromium}" ] && [ -f "$root/web/node_modules/playwright-core/package.json" ] &&
      lab_browser=1
  fi
  start_box "$com2" "${box_answers[@]}" --pace 9600
  lab_interval=$(lab_shortest)
  [ "$lab_check" = 1 ] && lab_check_run
  local opened=
  [ "$lab_browser" = 1 ] && opened=", the page open in headless chromium"
  say "orphy lab: A0 every $lab_interval s started by HTTP, polled as an open page${opened}, box at 9600 baud (${lab_seconds} s)"
  "$bin/orphy" lab 2>"$work/lab.err" &
  local lab_pid=$! url="" before started
  local -a picture=()
  for _ in $(seq 100); do
    url=$(sed -n 's/^lab: \(http[^ ]*\)$/\1/p' "$work/lab.err")
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ "$lab_browser" = 1 ] && picture=("$work/lab-page.png")
  if [ -n "$url" ]; then
    before=$(lab_ticks "$lab_pid")
    started=$(date +%s.%N)
    lab_line=$(node "$root/bench/lab_page.mjs" lab "$url" "$com2" "$lab_interval" "$lab_seconds" "${picture[@]}" \
               2>"$work/lab-page.err") || lab_line=
    lab_share=$(awk -v t=$(($(lab_ticks "$lab_pid") - before)) -v hz="$(getconf CLK_TCK)" \
                  -v w="$(calc "$(date +%s.%N) - $started" 3)" 'BEGIN { printf "%.2f", 100 * t / hz / w }')
  fi
  kill -TERM "$lab_pid" 2>/dev/null || true
  wait "$lab_pid" 2>/dev/null || true
  stop_box
  if [ -z "$lab_line" ] || [ "$(field "$lab_line" failures)" != 0 ]; then
    say "the lab's recording failed: ${lab_line:-no result}"
    cat "$work/lab.err" "$work/lab-page.err" >&2
    lab_line=failed
    failed_runs=$((failed_runs + 1))
  fi
  if [ ${#picture[@]} -gt 0 ] && [ "$lab_line" != failed ] && [ -n "${LAB_PICTURE:-}" ]; then
    cp "${picture[0]}" "$LAB_PICTURE"
  fi
}

lab_rows=()
lab_row() { lab_rows+=("| $1 | $2 | $3 | $4 |"); }

lab_table() {
  if [ "$lab_line" = failed ] || [ -z "$lab_line" ]; then
    lab_row "the recording started through orphy lab" "failed" "—" "NO"
    misses=$((misses + 1))
    return
  fi
  local median p99
  median=$(field "$lab_line" lateness_median_ms)
  p99=$(field "$lab_line" lateness_p99_ms)
  judge "$median" 0.2
  lab_row "sample start lateness, median" "$median ms" "≤ 0.2 ms" "$met"
  judge "$p99" 1
  lab_row "sample start lateness, 99th percentile" "$p99 ms" "≤ 1 ms" "$met"
  lab_row "the last sample's lateness (drift); the worst" \
    "$(field "$lab_line" lateness_last_ms) ms; $(field "$lab_line" lateness_max_ms) ms" "—" "—"
  lab_row "samples, ticks skipped" "$(field "$lab_line" rows), $(field "$lab_line" skipped)" "—" "—"
  lab_row "processor time (user + system) of orphy lab per wall time" "${lab_share:-—} %" "—" "—"
  lab_row "requests answered (none failed)" "$(field "$lab_line" requests)" "—" "—"
  if [ "$lab_browser" = 1 ]; then
    met=yes
    if [ "$(field "$lab_line" page_points)" != "$(field "$lab_line" rows)" ] || [ "$(field "$lab_line" page_errors)" != 0 ]; then
      met=NO
      misses=$((misses + 1))
    fi
    lab_row "the page in chromium: points in its live chart, errors" \
      "$(field "$lab_line" page_points), $(field "$lab_line" page_errors)" "every sample, none" "$met"
  fi
  [ -z "$lab_check_line" ] && return
  if [ "$lab_check_line" = failed ]; then
    lab_row "orphy record --view: these figures beside its summary" "failed" "—" "NO"
    misses=$((misses + 1))
    return
  fi
  lab_row "orphy record --view, ${lab_seconds} s: median and p99 from its rows; from its summary" \
    "$(field "$lab_check_line" lateness_median_ms), $(field "$lab_check_line" lateness_p99_ms) ms; $(summary_field lab-check median), $(summary_field lab-check p99) ms" \
    "—" "—"
}

print_lab_table() {
  local page="a client polling"
  [ "$lab_browser" = 1 ] && page="the page open in headless chromium and a client polling"
  echo
  echo "The lab page: \`orphy lab\`, a recording of A0 every ${lab_interval} s (the shortest, as \`--every min\` measured it) for ${lab_seconds} s started by HTTP as the page starts it (the secret from \`api/state\`, then \`POST api/start\`), against \`orphy-box --pace 9600\`, with ${page} \`api/state\` every 1 s and \`live/rows\` every 0.2 s. A sample's lateness: its scan's wall time minus its place on the schedule, less the smallest such difference of the recording (the engine takes both clocks together at each scan's start)."
  echo
  echo "| figure | orphy lab | goal | met |"
  echo "|---|---|---|---|"
  printf '%s\n' "${lab_rows[@]}"
}

# Alone: bench/lab.sh (LAB_SECONDS=10 for a short run; LAB_PICTURE=FILE keeps the page's picture).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # shellcheck source=bench/common.sh
  source "$(dirname "$0")/common.sh"
  bench_alone lab.sh orphy orphy-box
  measure_lab
  lab_table
  print_lab_table
  bench_verdict
fi
