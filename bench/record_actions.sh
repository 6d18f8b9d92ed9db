#!/usr/bin/env bash
# Sourced by bench/run, or run alone: `orphy record` of A0
# every 0.15 s against orphy-box --pace 9600 while output actions run
# between its scans: the analog output stepped between 1 V and 4 V and B3
# switched, each twice a second, for the whole recording.
#
#   ACTIONS_SECONDS=30   length of the recording (default 30)

actions_seconds=${ACTIONS_SECONDS:-30}
actions_interval=0.15
actions_performed=

measure_actions() {
  say "orphy record of A0 every ${actions_interval} s with 4 output actions a second, box at 9600 baud (${actions_seconds} s)"
  local at args=()
  for ((at = 1; at < actions_seconds - 1; at++)); do
    args+=(--at "${at}s:output=$((at % 2 ? 4 : 1))" --at "${at}.5s:B3=$((at % 2 ? 1 : 0))")
  done
  args=("${args[@]//B3=1/B3=on}")
  args=("${args[@]//B3=0/B3=off}")
  start_box "$com2" "${box_answers[@]}" --pace 9600
  "$bin/orphy" record --port "$com2" --channels A0 --every "$actions_interval" --for "${actions_seconds}s" \
    "${args[@]}" -o "$work/actions.csv" 2>"$work/actions.err" || true
  stop_box
  actions_performed=$(sed -n 's/^orphy: output actions performed: \([0-9]* of [0-9]*\).*/\1/p' "$work/actions.err")
  if [ -z "$actions_performed" ] || [ -z "$(summary_field actions median)" ]; then
    say "the recording with output actions failed:"
    cat "$work/actions.err" >&2
    actions_performed=failed
    failed_runs=$((failed_runs + 1))
  fi
}

actions_rows=()
actions_row() { actions_rows+=("| $1 | $2 | $3 | $4 |"); }

actions_table() {
  if [ "$actions_performed" = failed ] || [ -z "$actions_performed" ]; then
    actions_row "the recording with output actions" "failed" "—" "NO"
    misses=$((misses + 1))
    return
  fi
  judge "$(summary_field actions median)" 0.2
  actions_row "sample start lateness, median" "$(summary_field actions median) ms" "≤ 0.2 ms" "$met"
  judge "$(summary_field actions p99)" 1
  actions_row "sample start lateness, 99th percentile" "$(summary_field actions p99) ms" "≤ 1 ms" "$met"
  actions_row "actions performed; samples, ticks skipped" \
    "$actions_performed; $(summary_field actions samples), $(summary_field actions skipped)" "all; —" "—"
}

print_actions_table() {
  echo
  echo "Output actions during a recording: \`orphy record --channels A0 --every ${actions_interval} --for ${actions_seconds}s\` with \`--at\` setting the output (1 V, 4 V) and B3 (on, off) each twice a second, against \`orphy-box --pace 9600\`; each goes between scans without delaying one."
  echo
  echo "| figure | orphy record --at | goal | met |"
  echo "|---|---|---|---|"
  printf '%s\n' "${actions_rows[@]}"
}

# Alone: bench/record_actions.sh (ACTIONS_SECONDS=8 for a short run).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # shellcheck source=bench/common.sh
  source "$(dirname "$0")/common.sh"
  bench_alone record_actions.sh orphy orphy-box
  measure_actions
  actions_table
  print_actions_table
  bench_verdict
fi
