#!/usr/bin/env bash
# CPU of the program from its start until its window is first mapped, against a plain
# Qt Widgets window of the same size that shows text in the default font
# (bench/bare_window: a QMainWindow with a heading, a paragraph, a field and a button),
# started in turn ROUNDS times (default 15) on a generated journal of YEARS years.
# Prints the medians and their ratio. Both run the same way: the same platform plugin
# (xcb unless QT_QPA_PLATFORM says otherwise), display and environment (the journal's
# PENDREL_DIR and XDG_DATA_HOME too), started directly, not through scripts/run-app.
# The CPU is the sum over the process's threads alive at the moment the window is seen
# (/proc/PID/task/*/schedstat); the window is looked for without pause, so the moment
# is within a few ms of the map. The program paints its first frame before it maps
# (its window waits for content); the yardstick paints after, within those few ms.
# Needs an X display with a window manager.
#
#   bench/app_start_cpu.sh BUILD BENCH_BUILD YEARS [DISPLAY]
#
# BUILD holds bin/Ovrin and bin/data/app.so; BENCH_BUILD holds bench/browse_bench and
# bench/bare_window. With PERF=FILE each start of the program is also recorded by
# perf into FILE.N (call graphs), until its window is seen.
set -euo pipefail
build=$1
bench=$2
years=$3
display=${4:-${DISPLAY:-}}
rounds=${ROUNDS:-15}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=app_start.sh
. "$here/bench/app_start.sh"
make_journal
export DISPLAY=$display PENDREL_DIR="$tmp/data" XDG_DATA_HOME="$tmp/xdg"
# As scripts/run-app does, which is not used here so that the program's own id is known.
[ -e "$build/bin/data/quillet_assets" ] || ln -s "$here/assets" "$build/bin/data/quillet_assets"

# Starts "$@", prints its threads' CPU in µs when a window of it is first visible.
cpu_at_map() {
  "$@" >"$tmp/app.log" 2>&1 &
  app=$!
  local recorder=
  if [ -n "${PERF:-}" ] && [ "$1" = "$build/bin/Ovrin" ]; then
    perf record -q -g -p "$app" -o "$PERF.$round" >/dev/null 2>&1 &
    recorder=$!
  fi
  until xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1; do :; done
  cat /proc/"$app"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s / 1000 }'
  [ -n "$recorder" ] && { kill -INT "$recorder"; wait "$recorder" || true; }
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
}
ours=()
bare=()
for round in $(seq "$rounds"); do
  ours+=("$(cpu_at_map "$build/bin/Ovrin")")
  bare+=("$(cpu_at_map "$bench/bench/bare_window")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
o=$(median "${ours[@]}")
b=$(median "${bare[@]}")
echo "program: ${ours[*]}"
echo "bare:    ${bare[*]}"
awk -v o="$o" -v b="$b" -v y="$years" 'BEGIN { printf "start-up %dy: program %.1f ms, plain Qt window with text %.1f ms, ratio %.2f\n", y, o / 1000, b / 1000, o / b }'
