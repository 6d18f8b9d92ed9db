#!/usr/bin/env bash
# orphy.exe of the win64 build recording A0 at its shortest interval under
# wine64, beside the native `orphy record` in the same minute, each against
# its own orphy-box --pace 9600. Prints a table (markdown) of the start
# lateness, the drift of the file's times against the schedule, the
# processor share of the whole Wine process tree and the peak resident size;
# exit status 1 when a goal is missed or a run failed.
#
#   bench/windows/record.sh [WIN64_BUILD [NATIVE_BUILD]]   default build/win64, build/native
#   WINDOWS_RECORD_SECONDS=60                             length of both recordings
#
# The native build needs orphy, orphy-box and orphy-bench-runs; the win64
# build orphy.exe (cmake --build --preset win64 --target orphy). The box of
# orphy.exe sits on the prefix's COM2 link: do not run this while that
# build's tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win64=$(realpath -m "${1:-$root/build/win64}")
bin=$(realpath -m "${2:-$root/build/native}")/bin
seconds=${WINDOWS_RECORD_SECONDS:-60}
exe=$win64/bin/orphy.exe
wine=/usr/lib/wine/wine64
prefix=$win64/wineprefix
say() { echo "bench/windows/record.sh: $*" >&2; }

for program in "$bin/orphy" "$bin/orphy-box" "$bin/orphy-bench-runs" "$exe" "$wine"; do
  [ -x "$program" ] || [ -f "$program" ] || { say "$program is missing"; exit 2; }
done
"$root/scripts/wine-prefix" "$prefix" "$win64/ports" win64 >/dev/null

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
bench_name=windows/record.sh
work=$(mktemp -d /tmp/orphy-bench-windows-XXXXXX)
# The keeper (below) ends when its input closes.
windows_finish() {
  local status=$?
  exec 7>&- 2>/dev/null
  [ -n "${keeper:-}" ] && wait "$keeper" 2>/dev/null
  (exit "$status")
  bench_finish
}
trap windows_finish EXIT
export LC_ALL=C.UTF-8

# --- the Wine process tree's processor time ---------------------------------------

# Every process of the prefix carries its WINEPREFIX: wineserver, the
# services Wine starts, orphy.exe. Those but orphy.exe (whose time comes
# exactly from wait4) are read from /proc every second; a process that
# starts during the run counts from its start.
hz=$(getconf CLK_TCK)
declare -A tree_first tree_last tree_name
now_ticks() { awk -v hz="$hz" '{ printf "%d", $1 * hz }' /proc/uptime; }
read_tree() {  # read_tree SKIP_PID...: one reading of the prefix's processes
  local dir pid stat key name fields
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ " $* " == *" $pid "* ]] && continue
    grep -qzx "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null || continue
    stat=$(cat "$dir/stat" 2>/dev/null) || continue
    name=${stat#*(}
    name=${name%)*}
    read -ra fields <<<"${stat##*) }"
    # After the name: the parent is field 2, utime and stime 12 and 13,
    # starttime 20 (from 1). A child of a skipped process is orphy.exe.
    [[ " $* " == *" ${fields[1]} "* ]] && continue
    key=$pid:${fields[19]}
    if [ -z "${tree_first[$key]:-}" ]; then
      tree_first[$key]=$((fields[19] > run_start ? 0 : fields[11] + fields[12]))
      tree_name[$key]=$name
    fi
    tree_last[$key]=$((fields[11] + fields[12]))
  done
}
tree_seconds() {  # tree_seconds wineserver|others: processor seconds during the run
  local key total=0 server
  for key in "${!tree_last[@]}"; do
    server=others
    [[ ${tree_name[$key]} == wineserver* ]] && server=wineserver
    [ "$1" = "$server" ] && total=$((total + tree_last[$key] - tree_first[$key]))
  done
  calc "$total / $hz" 3
}
# Processor ticks of the whole prefix so far, for settle_tree.
tree_total() {
  local dir total=0 stat
  local -a fields
  for dir in /proc/[0-9]*; do
    grep -qzx "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null || continue
    stat=$(cat "$dir/stat" 2>/dev/null) || continue
    read -ra fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
# Waits (up to 30 s) until Wine's services have started: a second in which
# the prefix's processes take at most 5 ticks more than the second before.
settle_tree() {
  local before after last=1000000
  after=$(tree_total)
  for _ in $(seq 30); do
    before=$after
    sleep 1
    after=$(tree_total)
    [ $((after - before)) -le $((last + 5)) ] && return 0
    last=$((after - before))
  done
  say "Wine's processes still starting after 30 s: their start-up counts in the figures"
}
tree_log() {  # each process of the prefix: its ticks during the run
  local key
  for key in "${!tree_last[@]}"; do
    echo "$key ${tree_name[$key]} $((tree_last[$key] - tree_first[$key]))"
  done
}

# --- the two recordings -----------------------------------------------------------

export WINEDEBUG=-all
# One server for the whole run, as a Windows session has its kernel. Wine
# ends its services (services.exe, winedevice.exe, explorer.exe, ...) when
# the last program of the prefix ends, and starts them with the next: a
# keeper (cmd /c pause, its input held open) keeps them running, as they run
# on Windows, so that their start-up is not in the figures.
WINEPREFIX=$prefix wineserver -p10 >/dev/null 2>&1 || true
WINEPREFIX=$prefix "$wine" "$exe" --version >"$work/version.txt" 2>&1 ||
  { say "orphy.exe does not start under wine64:"; cat "$work/version.txt" >&2; exit 1; }
mkfifo "$work/keep"
WINEPREFIX=$prefix "$wine" cmd /c pause <"$work/keep" >"$work/keeper.log" 2>&1 &
keeper=$!
exec 7>"$work/keep"
settle_tree
# What the prefix takes with no program of ours running, 5 s before the
# recordings and 5 s after (their mean): Wine's idle share wanders.
idle_seconds=5
idle_ticks() { local before; before=$(tree_total); sleep "$idle_seconds"; echo $(($(tree_total) - before)); }
idle_first=$(idle_ticks)

start_box "$win64/ports/com2" "${box_answers[@]}" --pace 9600
add_box "$work/native" "${box_answers[@]}" --pace 9600

say "orphy.exe under wine64 and orphy record, A0 at the shortest interval, boxes at 9600 baud (${seconds} s)"
run_start=$(now_ticks)
read_tree
WINEPREFIX=$prefix "$bin/orphy-bench-runs" --runs 1 --warm-up 0 -- "$wine" "$exe" record --port COM2 --channels A0 \
  --every min --for "${seconds}s" -o "Z:${work//\//\\}\\windows.csv" >"$work/windows.line" 2>"$work/windows.err" &
runs_pid=$!
"$bin/orphy-bench-runs" --runs 1 --warm-up 0 -- "$bin/orphy" record --port "$work/native" --channels A0 \
  --every min --for "${seconds}s" -o "$work/native.csv" >"$work/native.line" 2>"$work/native.err" &
native_pid=$!
exe_pid=
while kill -0 "$runs_pid" 2>/dev/null; do
  [ -z "$exe_pid" ] && exe_pid=$(pgrep -P "$runs_pid" | head -n 1 || true)
  read_tree "$runs_pid" "$exe_pid"
  sleep 1
done
wait "$runs_pid" || true
read_tree "$runs_pid" "$exe_pid"
wait "$native_pid" || true
stop_box
tree_log >"$work/tree.txt"
idle_share=$(calc "100 * ($idle_first + $(idle_ticks)) / $hz / (2 * $idle_seconds)" 3)
# Wine's console writes CR LF.
sed -i 's/\r$//' "$work/windows.err"

windows=$(cat "$work/windows.line")
native=$(cat "$work/native.line")
for side in windows native; do
  line=${!side}
  if [ -z "$line" ] || [ "$(field "$line" failures)" != 0 ] || [ -z "$(summary_field "$side" median)" ]; then
    say "the $side recording failed:"
    cat "$work/$side.err" >&2
    printf -v "$side" failed
    failed_runs=$((failed_runs + 1))
  fi
done

# Drift: each row's time cell (wall clock, ms rounded down) minus its
# elapsed (the schedule), the least of the second half of the rows against
# the least of the first half; the least is a row that started on time.
# Within 1 ms of resolution.
drift_ms() {  # drift_ms FILE
  awk -F, 'NR > 1 && $2 != "" {
      split(substr($2, 12, 12), t, ":")
      s = t[1] * 3600 + t[2] * 60 + t[3]
      if (n > 0 && s < first) s += 86400
      if (n == 0) first = s
      offset[n++] = s - $1
    }
    END {
      if (n < 4) { print "failed"; exit }
      a = b = 1e18
      for (i = 0; i < n; i++) if (i < n / 2) { if (offset[i] < a) a = offset[i] } else if (offset[i] < b) b = offset[i]
      printf "%.1f\n", (b - a) * 1000
    }' "$1"
}

# --- the table --------------------------------------------------------------------

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 | $7 | $8 |"); }
absolute() { awk -v v="$1" 'BEGIN { print (v < 0 ? -v : v) }'; }

cell_value='' cell_met=''
cells() {  # cells SIDE VALUE LIMIT UNIT: one side's cell_value and cell_met
  if [ "${!1}" = failed ]; then
    cell_value=failed cell_met=NO
    misses=$((misses + 1))
    return
  fi
  cell_value=$2$4 cell_met="—"
  if [ -n "$3" ]; then
    judge "$(absolute "$2")" "$3"
    cell_met=$met
  fi
}
pair() {  # pair FIGURE WINDOWS_VALUE WINDOWS_LIMIT WINDOWS_GOAL NATIVE_VALUE NATIVE_LIMIT NATIVE_GOAL UNIT SET_BY
  local windows_value windows_met
  cells windows "$2" "$3" "$8"
  windows_value=$cell_value windows_met=$cell_met
  cells native "$5" "$6" "$8"
  row "$1" "$windows_value" "$4" "$windows_met" "$cell_value" "$7" "$cell_met" "$9"
}

if [ "$windows" != failed ]; then
  w_median=$(summary_field windows median) w_p99=$(summary_field windows p99) w_last=$(summary_field windows last)
  w_drift=$(drift_ms "$work/windows.csv")
  w_self=$(calc "$(field "$windows" cpu_ms_median) / 1000" 3)
  w_server=$(tree_seconds wineserver)
  w_others=$(tree_seconds others)
  w_wall=$(calc "$(field "$windows" wall_ms_median) / 1000" 3)
  w_tree=$(calc "100 * ($w_self + $w_server + $w_others) / $w_wall" 3)
  w_share=$(calc "100 * ($w_self + $w_server) / $w_wall" 3)
  w_rss=$(calc "$(field "$windows" maxrss_kib_max) / 1024")
fi
if [ "$native" != failed ]; then
  n_median=$(summary_field native median) n_p99=$(summary_field native p99) n_last=$(summary_field native last)
  n_drift=$(drift_ms "$work/native.csv")
  n_share=$(calc "$(field "$native" cpu_share_pct_median)" 3)
  n_rss=$(calc "$(field "$native" maxrss_kib_max) / 1024")
fi

pair "sample start lateness, median" "${w_median:-}" 1 "≤ 1 ms" "${n_median:-}" 0.2 "≤ 0.2 ms" " ms" \
  "Wine: wineserver ends each wait on the waitable timer; Windows: its kernel's high-resolution timer (not measured here)"
pair "sample start lateness, 99th percentile" "${w_p99:-}" 5 "≤ 5 ms" "${n_p99:-}" 1 "≤ 1 ms" " ms" \
  "Wine, and this machine's load; Windows: its scheduler"
pair "drift: the file's times against the schedule, from the first half's rows to the second's" \
  "${w_drift:-}" 1 "none (≤ 1 ms)" "${n_drift:-}" 1 "none (≤ 1 ms)" " ms" \
  "the program: deadlines on the schedule from one start; the same on Windows"
pair "the last sample's lateness, as the summary gives it" "${w_last:-}" "" "—" "${n_last:-}" 1 "≤ 1 ms" " ms" \
  "as the median"
row "interval chosen by --every min; samples, ticks skipped" \
  "$(summary_field windows interval) s; $(summary_field windows samples), $(summary_field windows skipped)" "—" "—" \
  "$(summary_field native interval) s; $(summary_field native samples), $(summary_field native skipped)" "—" "—" \
  "the box's scans timed under each; a Windows box behind a USB adapter would add its latency timer"
pair "processor time (user + system) per wall time: orphy.exe and wineserver" \
  "${w_share:-}" 2 "≤ 2 %" "${n_share:-}" 0.5 "≤ 0.5 %" " %" \
  "Wine: each wait and each port call is a request to wineserver; Windows has no such server, only orphy.exe's own part"
[ "$windows" != failed ] &&
  row "the whole Wine process tree while it ran; the same with no program of ours running; by process while it ran: orphy.exe, wineserver, Wine's other processes (in ${w_wall} s)" \
    "${w_tree} %; ${idle_share} %; ${w_self} s, ${w_server} s, ${w_others} s" "—" "—" "—" "—" "—" \
    "Wine's services: its USB and HID bus (winebus.sys in a winedevice.exe) polls, with or without orphy.exe; Windows has none of it"
pair "peak resident size" "${w_rss:-}" "" "—" "${n_rss:-}" 4 "≤ 4 MiB" " MiB" \
  "Wine: the orphy.exe process with Wine's loader and DLLs (wait4's peak of that process); Windows: its working set, not measured here"

echo
echo "orphy.exe under wine64: \`orphy.exe record --port COM2 --channels A0 --every min --for ${seconds}s\` (win64 build) and, in the same ${seconds} s, \`orphy record\` likewise on the native build, each against its own \`orphy-box --pace 9600\`. Lateness from each program's summary; drift from the rows of its file; processor time of orphy.exe from wait4, of wineserver and Wine's other processes of the prefix (those whose environment names it) from /proc, read every second, with Wine's services kept running (as on Windows) and settled before the clock; the goal is for orphy.exe and the server that carries its waits and port calls, the whole tree is shown beside its share with no program of ours running (${idle_seconds} s before the recordings and ${idle_seconds} s after); peak resident size of the orphy.exe process (the wine64 loader that runs it) from wait4."
echo
echo "| figure | orphy.exe under wine64 | goal under Wine | met | native orphy record | goal | met | set by |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Goals missed: $misses; failed measurements: $failed_runs."
[ "$misses" -eq 0 ] && [ "$failed_runs" -eq 0 ]
