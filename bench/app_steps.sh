#!/usr/bin/env bash
# CPU per page step in the running program, as a person steps back through a generated
# journal by Ctrl+[: the program's CPU time (all its threads) from the key until its
# motion has settled, per step, for the week page and the trends page. Prints the
# median and the highest of each. Needs an X display (Xvfb with a window manager
# will do).
#
#   bench/app_steps.sh BUILD BENCH_BUILD YEARS [DISPLAY]
#
# BUILD holds bin/Ovrin and bin/data/app.so; BENCH_BUILD holds bench/browse_bench,
# which writes the journal. STEPS (default 20) steps per page.
set -euo pipefail
build=$1
bench=$2
years=$3
display=${4:-${DISPLAY:-}}
steps=${STEPS:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/data" "$tmp/xdg/Pendrel"
echo '{"onboarded": true}' >"$tmp/xdg/Pendrel/settings.json"
"$bench/bench/browse_bench" --journal "$tmp/data" "$years"

DISPLAY=$display PENDREL_DIR="$tmp/data" PENDREL_PAGE=week XDG_DATA_HOME="$tmp/xdg" \
  bash "$here/scripts/run-app" "$build/bin/Ovrin" >"$tmp/app.log" 2>&1 &
app=$!
export DISPLAY=$display
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "no window" >&2; cat "$tmp/app.log" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 2
# Keys reach the shell once a click has put the focus inside the window.
xdotool mousemove --window "$window" 760 840 click 1
sleep 0.5

# The CPU time of every thread of the program, in ns.
cpu() { cat /proc/"$app"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
walk() {
  local name=$1 page=$2
  xdotool key --clearmodifiers "$page"
  sleep 1
  xdotool key --clearmodifiers ctrl+t
  sleep 1
  local ms=()
  for _ in $(seq "$steps"); do
    local before after
    before=$(cpu)
    xdotool key --clearmodifiers ctrl+bracketleft
    sleep 0.8
    after=$(cpu)
    ms+=("$(( (after - before) / 1000 ))")
  done
  printf '%s\n' "${ms[@]}" | sort -n | awk -v name="$name" -v years="$years" '
    { v[NR] = $1 }
    END { printf "%s %dy: median %.1f ms, highest %.1f ms (%d steps)\n", name, years,
          (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000, v[NR] / 1000, NR }'
}
walk week ctrl+1
walk trends ctrl+4
