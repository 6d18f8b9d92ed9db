#!/usr/bin/env bash
# Sourced by bench/run, or run alone (bench/publish.sh, in build/native):
# PUBLISH_STATIONS stations (orphy-box --pace 9600 each, and `orphy record
# --channels A0 --every min --publish`) send to one Mosquitto on loopback for
# PUBLISH_SECONDS, watched by one subscriber (orphy-bench-publish) in the
# place of `orphy class`.
#
#   PUBLISH_STATIONS=30   stations (default 30)
#   PUBLISH_SECONDS=30    length of their recordings (default 30)

publish_stations=${PUBLISH_STATIONS:-30}
publish_seconds=${PUBLISH_SECONDS:-30}
publish_line=
declare -A publish

# Clock ticks of user + system time of a process so far.
process_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

measure_publish() {
  local dir=$work/publish port broker subscriber i started ended broker_before broker_after
  local -a boxes=() stations=()
  say "$publish_stations stations publishing A0 at its shortest interval to one broker (${publish_seconds} s)"
  mkdir -p "$dir"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$dir/mosquitto.conf"
  # As root, mosquitto would become user mosquitto; the folder is root's.
  [ "$(id -u)" = 0 ] && echo "user root" >>"$dir/mosquitto.conf"
  mosquitto -c "$dir/mosquitto.conf" >"$dir/mosquitto.log" 2>&1 &
  broker=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
  for i in $(seq "$publish_stations"); do
    "$bin/orphy-box" --link "$dir/box-$i" --analog 0=128 --pace 9600 >"$dir/box-$i.log" 2>&1 &
    boxes+=($!)
  done
  for i in $(seq "$publish_stations"); do
    for _ in $(seq 100); do grep -q ready "$dir/box-$i.log" && break; sleep 0.05; done
  done
  "$bin/orphy-bench-publish" --port "$port" --prefix bench --stations "$publish_stations" \
    --seconds $((publish_seconds + 30)) >"$dir/latency.txt" 2>"$dir/latency.err" &
  subscriber=$!
  for _ in $(seq 100); do grep -q subscribed "$dir/latency.err" && break; sleep 0.05; done
  broker_before=$(process_ticks "$broker")
  started=$(date +%s.%N)
  for i in $(seq "$publish_stations"); do
    "$bin/orphy" record --port "$dir/box-$i" --channels A0 --every min --for "${publish_seconds}s" \
      -o "$dir/station-$i.csv" --publish "mqtt://127.0.0.1:$port/bench" --station "bench-$i" 2>"$dir/station-$i.err" &
    stations+=($!)
  done
  wait "${stations[@]}" || true
  wait "$subscriber" || true
  ended=$(date +%s.%N)
  broker_after=$(process_ticks "$broker")
  kill "$broker" "${boxes[@]}" 2>/dev/null || true
  wait "$broker" "${boxes[@]}" 2>/dev/null || true

  publish_line=$(cat "$dir/latency.txt")
  local worst_median=0 worst_p99=0 skipped=0 published=0 file_rows=0 intervals= m p s n
  for i in $(seq "$publish_stations"); do
    m=$(sed -n 's/.*start lateness: median \([0-9.]*\) ms.*/\1/p' "$dir/station-$i.err")
    p=$(sed -n 's/.*99th percentile \([0-9.]*\) ms.*/\1/p' "$dir/station-$i.err")
    s=$(sed -n 's/.*ticks skipped: \([0-9]*\);.*/\1/p' "$dir/station-$i.err")
    n=$(sed -n 's/.*rows published: \([0-9]*\),.*/\1/p' "$dir/station-$i.err")
    intervals+=" $(sed -n 's/.* samples every \([0-9.]*\) s to.*/\1/p' "$dir/station-$i.err")"
    if [ -z "$m" ] || [ -z "$n" ]; then
      say "station $i failed:"
      cat "$dir/station-$i.err" >&2
      publish_line=failed
      failed_runs=$((failed_runs + 1))
      return
    fi
    worst_median=$(awk -v a="$worst_median" -v b="$m" 'BEGIN { print (b > a ? b : a) }')
    worst_p99=$(awk -v a="$worst_p99" -v b="$p" 'BEGIN { print (b > a ? b : a) }')
    skipped=$((skipped + s))
    published=$((published + n))
    file_rows=$((file_rows + $(wc -l <"$dir/station-$i.csv") - 1))
  done
  publish[worst_median]=$worst_median
  publish[worst_p99]=$worst_p99
  publish[skipped]=$skipped
  publish[intervals]=$(tr ' ' '\n' <<<"$intervals" | sed '/^$/d' | sort -n | sed -n '1p;$p' | paste -sd- -)
  publish[published]=$published
  publish[file_rows]=$file_rows
  publish[broker_share]=$(awk -v t=$((broker_after - broker_before)) -v hz="$(getconf CLK_TCK)" -v w="$(calc "$ended - $started" 3)" \
                          'BEGIN { printf "%.2f", 100 * t / hz / w }')
}

publish_rows=()
publish_row() { publish_rows+=("| $1 | $2 | $3 | $4 |"); }

publish_table() {
  if [ "$publish_line" = failed ] || [ -z "$publish_line" ]; then
    publish_row "the stations and their broker" "failed" "—" "NO"
    misses=$((misses + 1))
    return
  fi
  judge "${publish[worst_median]}" 0.2
  publish_row "sample start lateness, median, the worst station" "${publish[worst_median]} ms" "≤ 0.2 ms" "$met"
  judge "${publish[worst_p99]}" 1
  publish_row "sample start lateness, 99th percentile, the worst station" "${publish[worst_p99]} ms" "≤ 1 ms" "$met"
  publish_row "interval chosen by --every min (shortest-longest), ticks skipped (all stations)" \
    "${publish[intervals]} s, ${publish[skipped]}" "—" "—"
  judge "$(calc "$(field "$publish_line" latency_median_ms) / 1000" 3)" 0.5
  publish_row "a row at the subscriber after its sample: median, 99th percentile, worst" \
    "$(field "$publish_line" latency_median_ms) ms, $(field "$publish_line" latency_p99_ms) ms, $(field "$publish_line" latency_max_ms) ms" \
    "median ≤ 0.5 s" "$met"
  met=yes
  [ "${publish[published]}" = "${publish[file_rows]}" ] && [ "$(field "$publish_line" rows)" = "${publish[file_rows]}" ] ||
    { met=NO; misses=$((misses + 1)); }
  publish_row "rows: in the files, published (acknowledged), at the subscriber (duplicates)" \
    "${publish[file_rows]}, ${publish[published]}, $(field "$publish_line" rows) ($(field "$publish_line" duplicates))" "all" "$met"
  publish_row "processor time of the broker per wall time" "${publish[broker_share]} %" "—" "—"
}

print_publish_table() {
  echo
  echo "Publishing: ${publish_stations} stations, each \`orphy record --channels A0 --every min --for ${publish_seconds}s --publish mqtt://127.0.0.1:PORT/bench\` against its own \`orphy-box --pace 9600\`, one Mosquitto, one subscriber. A row's delay runs from the start of its sample's scan (the row's wall time) to its arrival at the subscriber."
  echo
  echo "| figure | ${publish_stations} stations | goal | met |"
  echo "|---|---|---|---|"
  printf '%s\n' "${publish_rows[@]}"
}

# Alone: bench/publish.sh (PUBLISH_STATIONS=3 PUBLISH_SECONDS=8 for a short run).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # shellcheck source=bench/common.sh
  source "$(dirname "$0")/common.sh"
  bench_alone publish.sh orphy orphy-box orphy-bench-publish
  measure_publish
  publish_table
  print_publish_table
  bench_verdict
fi
