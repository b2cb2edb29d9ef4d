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
# shellcheck source=app_start.sh
. "$here/bench/app_start.sh"
make_journal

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
# Each page in a program of its own, so one walk does not leave anything to the next.
start_app week
walk week ctrl+1
start_app week
walk trends ctrl+4
