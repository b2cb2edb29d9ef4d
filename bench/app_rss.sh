#!/usr/bin/env bash
# The running program's RSS over a person's browse of a generated journal: start on the
# food page and step back three days, visit the week, month, year and trends pages,
# then step the year page back 19 years, the month page 60 months and the week page
# 100 weeks (WEEKS=n: n weeks), each from today and by its shortcut, waiting for each
# step's motion to settle (STEP_SECONDS, 0.5 s). AGAIN=1 walks the same years, months
# and weeks a second time, which should add nothing. Prints the RSS in MB after each
# stage. Needs an X display (Xvfb with a window manager will do); SHOT=file.png keeps a
# screenshot of the end.
#
#   bench/app_rss.sh BUILD BENCH_BUILD YEARS [DISPLAY]
#
# BUILD holds bin/Ovrin and bin/data/app.so; BENCH_BUILD holds bench/browse_bench,
# which writes the journal.
set -euo pipefail
build=$1
bench=$2
years=$3
display=${4:-${DISPLAY:-}}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=app_start.sh
. "$here/bench/app_start.sh"
make_journal

start_app food

rss() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status"; }
key() {
  local n=$2
  for _ in $(seq "$n"); do
    xdotool key --clearmodifiers "$1"
    sleep "${STEP_SECONDS:-0.5}"
  done
}

echo "start $(rss)"
key ctrl+bracketleft 3
for page in 1 2 3 4; do key "ctrl+$page" 1; sleep 1; done
echo "pages $(rss)"
# Each walk starts from today, inside the journal.
walks() {
  key ctrl+3 1
  key ctrl+t 1
  key ctrl+bracketleft 19
  echo "${1}years $(rss)"
  key ctrl+2 1
  key ctrl+t 1
  key ctrl+bracketleft 60
  echo "${1}months $(rss)"
  key ctrl+1 1
  key ctrl+t 1
  key ctrl+bracketleft "${WEEKS:-100}"
  echo "${1}weeks $(rss)"
}
walks ""
if [ "${AGAIN:-0}" = 1 ]; then walks "again "; fi
if [ -n "${SHOT:-}" ]; then import -window root "$SHOT"; fi
