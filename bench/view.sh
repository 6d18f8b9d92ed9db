#!/usr/bin/env bash
# Sourced by bench/run: `orphy record --view` of A0 at its shortest interval
# against orphy-box --pace 9600, with 20 pages asking for new rows as the
# page does (orphy-bench-view), for 60 s.
#
#   VIEW_SECONDS=60   length of the recording (default 60)
#   VIEW_PAGES=20     pages polling it (default 20)

view_seconds=${VIEW_SECONDS:-60}
view_pages=${VIEW_PAGES:-20}
view_line=

measure_view() {
  say "orphy record --view with $view_pages pages polling, A0 at its shortest interval, box at 9600 baud (${view_seconds} s)"
  start_box "$com2" "${box_answers[@]}" --pace 9600
  view_line=$("$bin/orphy-bench-view" --pages "$view_pages" -- "$bin/orphy" record --port "$com2" --channels A0 \
              --every min --for "${view_seconds}s" --view --view-linger 0 -o "$work/view.csv" 2>"$work/view.err") || true
  stop_box
  if [ -z "$view_line" ] || [ "$(field "$view_line" exit)" != 0 ] || [ "$(field "$view_line" failures)" != 0 ] ||
     [ "$(field "$view_line" lateness_median_ms)" = none ]; then
    say "the view's recording failed: ${view_line:-no result}"
    cat "$work/view.err" >&2
    view_line=failed
    failed_runs=$((failed_runs + 1))
  fi
}

view_rows=()
view_row() { view_rows+=("| $1 | $2 | $3 | $4 |"); }

view_table() {
  if [ "$view_line" = failed ] || [ -z "$view_line" ]; then
    view_row "the recording with its pages" "failed" "—" "NO"
    misses=$((misses + 1))
    return
  fi
  local median p99 share
  median=$(field "$view_line" lateness_median_ms)
  p99=$(field "$view_line" lateness_p99_ms)
  share=$(field "$view_line" cpu_share_pct)
  judge "$median" 0.2
  view_row "sample start lateness, median" "$median ms" "≤ 0.2 ms" "$met"
  judge "$p99" 1
  view_row "sample start lateness, 99th percentile" "$p99 ms" "≤ 1 ms" "$met"
  judge "$share" 5
  view_row "processor time (user + system) per wall time, the recording and its server" \
    "$share % ($(field "$view_line" cpu_s) s in $(field "$view_line" wall_s) s)" "≤ 5 %" "$met"
  judge "$(calc "$(field "$view_line" point_latency_max_ms) / 1000" 3)" 0.5
  view_row "a new point at a page after its sample: median, 99th percentile, worst" \
    "$(field "$view_line" point_latency_median_ms) ms, $(field "$view_line" point_latency_p99_ms) ms, $(field "$view_line" point_latency_max_ms) ms" \
    "≤ 0.5 s" "$met"
  view_row "requests answered (none failed)" "$(field "$view_line" requests) ($(field "$view_line" points) with new points)" "—" "—"
}

print_view_table() {
  echo
  echo "Live view: \`orphy record --channels A0 --every min --for ${view_seconds}s --view\` against \`orphy-box --pace 9600\`, with ${view_pages} clients asking \`rows?from=N\` every 0.2 s as the page does. A point's delay runs from the start of its sample's scan (the row's wall time) to its arrival at a client: the scan itself, then up to one poll."
  echo
  echo "| figure | orphy record --view, ${view_pages} pages | goal | met |"
  echo "|---|---|---|---|"
  printf '%s\n' "${view_rows[@]}"
}

# Alone: bench/view.sh (VIEW_SECONDS=10 VIEW_PAGES=5 for a short run).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # shellcheck source=bench/common.sh
  source "$(dirname "$0")/common.sh"
  bench_alone view.sh orphy orphy-box orphy-bench-view
  measure_view
  view_table
  print_view_table
  bench_verdict
fi
