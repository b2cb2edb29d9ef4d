#!/usr/bin/env bash
# CPU per page step in the running program, as a person steps back through a generated
# journal by Ctrl+[: the program's CPU time (all its threads, those that end during
# the step included) from the key until its motion has settled, per step, for the week page and the trends page. Prints the
# median and the highest of each. Needs an X display (Xvfb with a window manager
# will do).
#
#   bench/app_steps.sh BUILD BENCH_BUILD YEARS [DISPLAY]
#
# BUILD holds bin/Ovrin and bin/data/app.so; BENCH_BUILD holds bench/browse_bench,
# which writes the journal. STEPS (default 20) steps per page; PAGES (default
# "week trends") the pages walked, of week, month, year, trends, food and training. With TURN=1 the
# steps go back and forth between the present period and the one before it, so
# that on a young journal too every step lands on a period that holds data (a walk
# back leaves a 1-year journal after one year or a few trend pages).
#
# With COLD=1 the program starts on the day before today and the first step goes on
# to today, so that it opens today's page for the first time in the run (with TURN=1
# the steps after go back and forth from there).
#
# With STALL=1 it prints instead the longest time per step that the UI thread is busy
# without returning to the event loop: from the end of one of its blocking waits (a
# poll with a timeout) to the start of the next, read from the kernel's syscall
# tracepoints of the main thread with perf, which adds nothing to the program. With CPU=1
# as well, the UI thread's own CPU in that stretch (its context switches subtracted). A
# stretch counts for the step whose key came last before it started. It needs perf
# (Debian's linux-perf), the right to trace (root, or perf_event_paranoid -1) and python3.
#
# PAGES food-sheet, training-sheet and editor (the large editor over the food sheet)
# open that sheet as a person does (a click on the page's pencil, then on the note's
# corner for the editor) and type STEPS keys into it, KEY_GAP seconds apart (default
# 0.15), where its caret stands. Printed per sheet: the first key, the second, and the
# median and highest of the rest; each the UI thread's CPU from the key to the next,
# or with STALL=1 (and CPU=1) as for the steps. LINES makes today's food and training
# that many lines long (the generated day's lines over and over); LONG_LINE makes each
# of them one line of about that many bytes (the day's lines joined by spaces),
# LONG_FOOD or LONG_TRAINING only that one, and THEN_LINE puts that line after the
# training's (say "Squat 5x5").
#
# PAGES food-save and training-save save such a text with Ctrl+Enter as a person does:
# the program starts on the page with the text as today's draft in its sheet (the day
# keeps its own), a click on the pencil opens the sheet and Ctrl+Enter saves. Printed:
# the UI thread's longest stretch (STALL=1) or its CPU from the key on, and what the
# store holds of today and what the drafts file holds after a kill -9 KILL_AT seconds
# after the key (default 5).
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

# One line per thread of the program: its path under /proc and its CPU time in ns.
threads() { grep -H '' /proc/"$app"/task/*/schedstat 2>/dev/null | sed "s/^/$1 /" || true; }
# The CPU time in µs of the program's threads over one key and the 0.8 s after it.
# A thread's time is gone with it, and the program's own figure for its ended
# threads (/proc/PID/stat) is in 10 ms ticks, so the threads are read every 10 ms
# and each counts up to its last reading: one that ends within the step still
# counts, less at most its last 10 ms.
step() {
  local samples=$tmp/samples
  threads 0 >"$samples"
  xdotool key --clearmodifiers "$1"
  local until=$(( $(date +%s%N) + 800000000 ))
  while [ "$(date +%s%N)" -lt "$until" ]; do
    threads 1 >>"$samples"
    sleep 0.01
  done
  awk '{ split($2, at, ":"); n = split(at[1], path, "/"); tid = path[n - 1]
         if ($1 == 0) base[tid] = at[2]; last[tid] = at[2] }
       END { for (t in last) s += last[t] - (t in base ? base[t] : 0); printf "%d", s / 1000 }' "$samples"
}
now_ns() { python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
# The longest busy stretch after each key, in µs, one per line; with a third argument of
# 1, the thread's own CPU in that stretch instead (the stretch less the time the thread
# was switched out within it, from the recorded context switches). A fourth, the time
# (CLOCK_MONOTONIC, ns) the program was stopped at, ends a stretch still going then.
stalls() {
  perf script -i "$1" --ns --show-switch-events -F time,event,trace 2>/dev/null |
    awk -v keys="$2" -v cpu="${3:-0}" -v end="${4:-0}" '
    BEGIN { n = 0; while ((getline k < keys) > 0) key[++n] = k / 1e9 }
    function used(t) { return spent + (on ? t - since : 0) }
    function count(from, to, fromUsed,   i) {
      for (i = n; i >= 1 && key[i] > from; i--) {}
      if (i >= 1 && to - from > most[i]) { most[i] = to - from; mostCpu[i] = used(to) - fromUsed }
    }
    /PERF_RECORD_SWITCH OUT/ { t = $1 + 0; if (on) spent += t - since; on = 0; next }
    /PERF_RECORD_SWITCH IN/ { since = $1 + 0; on = 1; next }
    # The event loop polls several descriptors (the X connection, its wake-up and
    # the socket of the quit signals); a poll of one (a wait for the X server to
    # answer, say) is part of the work.
    /sys_enter_poll/ {
      if ($0 ~ /nfds: 0x0*[01],/) { other = 1; next }
      other = 0
      t = $1 + 0
      blocking = $0 !~ /timeout_msecs: 0x0+($|[^0-9a-f])/
      if (blocking && busy) { count(from, t, fromUsed); busy = 0 }
      next
    }
    /sys_exit_poll/ { if (!other && blocking && !busy) { from = $1 + 0; fromUsed = used(from); busy = 1 } }
    END { if (busy && end > 0) count(from, end / 1e9, fromUsed)
          for (i = 1; i <= n; i++) printf "%d\n", (cpu ? mostCpu[i] : most[i]) * 1e6 }'
}
# The UI thread's CPU time in ns.
ui_cpu() { cut -d' ' -f1 /proc/"$app"/task/"$app"/schedstat; }
perf_start() {
  command -v perf >/dev/null && command -v python3 >/dev/null ||
    { echo "STALL=1 needs perf and python3" >&2; exit 2; }
  : >"$tmp/keys"
  perf record -q -k CLOCK_MONOTONIC --switch-events -e syscalls:sys_enter_poll -e syscalls:sys_exit_poll \
    -t "$app" -o "$tmp/poll.data" >/dev/null 2>&1 &
  tracer=$!
  sleep 1
}
perf_stop() {
  kill -INT "$tracer"
  wait "$tracer" || true
  [ -s "$tmp/poll.data" ] || { echo "perf recorded nothing: is tracing allowed?" >&2; exit 1; }
}
# Opens a sheet on a program started without drafts, and types into it.
type_into() {
  local name=$1 gap=${KEY_GAP:-0.15}
  # What the program before left typed would be the sheet's text.
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  app=
  rm -f "$tmp/xdg/Pendrel/drafts.json"
  start_app "$2"
  # The pencil stands at the same place on both pages; the editor's corner at the
  # note's top right, lower on a card shorter than the room.
  xdotool mousemove --window "$window" 1003 140 click 1
  sleep 1.5
  if [ "$name" = editor ]; then
    xdotool mousemove --window "$window" 933 "$([ "${LINES:-0}" -gt 30 ] && echo 110 || echo 210)" click 1
    sleep 1.5
  fi
  local ms=() tracer= at
  [ "${STALL:-0}" = 1 ] && perf_start
  at=$(ui_cpu)
  for _ in $(seq "$steps"); do
    [ -n "$tracer" ] && now_ns >>"$tmp/keys"
    xdotool key x
    sleep "$gap"
    if [ -z "$tracer" ]; then
      local now
      now=$(ui_cpu)
      ms+=($(( (now - at) / 1000 )))
      at=$now
    fi
  done
  if [ -n "$tracer" ]; then
    perf_stop
    mapfile -t ms < <(stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}")
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
  fi
  # The first two keys as they came, then the rest in order of size.
  { printf '%s\n' "${ms[@]:0:2}"; printf '%s\n' "${ms[@]:2}" | sort -n; } | awk -v name="$name" -v years="$years" \
    -v lines="${LINES:-its}" '
    { v[NR] = $1 }
    END { m = NR - 2; mid = m % 2 ? v[2 + (m + 1) / 2] : (v[2 + m / 2] + v[3 + m / 2]) / 2
          printf "%s %dy, %s lines: first %.1f ms, second %.1f ms, then median %.1f ms, highest %.1f ms (%d keys)\n",
                 name, years, lines, v[1] / 1000, v[2] / 1000, mid / 1000, v[NR] / 1000, NR }'
}
# Saves today's draft from the sheet with Ctrl+Enter, then kills the program.
save_into() {
  local name=$1 page=$2 table=$2 column=text
  [ "$page" = food ] && column=name
  if [ ! -d "$tmp/savedata" ]; then
    mkdir -p "$tmp/savedata"
    "$bench/bench/browse_bench" --journal "$tmp/savedata" "$years" ${LINES:+"$LINES"} \
      ${LONG_LINE:+--long "$LONG_LINE"} \
    ${LONG_FOOD:+--long-food "$LONG_FOOD"} ${LONG_TRAINING:+--long-training "$LONG_TRAINING"} ${THEN_LINE:+--then "$THEN_LINE"} --draft "$tmp/draft.json"
  fi
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  app=
  rm -rf "$tmp/saverun"
  cp -r "$tmp/savedata" "$tmp/saverun"
  cp "$tmp/draft.json" "$tmp/xdg/Pendrel/drafts.json"
  data="$tmp/saverun" start_app "$page"
  xdotool mousemove --window "$window" 1003 140 click 1
  sleep 2
  local tracer= at ms
  [ "${STALL:-0}" = 1 ] && perf_start
  at=$(ui_cpu)
  [ -n "$tracer" ] && now_ns >>"$tmp/keys"
  xdotool key --clearmodifiers ctrl+Return
  sleep "${KILL_AT:-5}"
  ms=$(( ($(ui_cpu) - at) / 1000 ))
  local killed
  killed=$(now_ns)
  kill -9 "$app"
  wait "$app" 2>/dev/null || true
  app=
  if [ -n "$tracer" ]; then
    perf_stop
    ms=$(stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}" "$killed" | head -1)
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
  fi
  python3 - "$tmp/saverun/ovrin.db" "$tmp/xdg/Pendrel/drafts.json" "$table" "$column" "$page" \
    "$(date +%Y-%m-%d)" "$name" "$years" "${LONG_LINE:-${LONG_FOOD:-${LONG_TRAINING:-${LINES:-its}}}}" "$ms" "${KILL_AT:-5}" <<'PY'
import json, sqlite3, sys
db, drafts, table, column, page, day, name, years, size, us, kill = sys.argv[1:]
rows, chars = sqlite3.connect(db).execute(
    f"SELECT count(*), coalesce(sum(length({column})), 0) FROM {table} WHERE date = ? AND deleted = 0",
    (day,)).fetchone()
try:
    kept = len(json.load(open(drafts, encoding="utf-8")).get(page, {}).get(day, ""))
except (OSError, ValueError):
    kept = 0
print(f"{name} {years}y, {size}: {int(us) / 1000:.1f} ms; killed {kill} s after the key: "
      f"{rows} rows of {chars} characters stored, a draft of {kept} characters kept")
PY
}
walk() {
  local name=$1 page=$2
  # The food and training pages have no key of their own: the program starts on them.
  if [ -n "$page" ]; then
    xdotool key --clearmodifiers "$page"
    sleep 1
  fi
  [ "${COLD:-0}" = 1 ] || { xdotool key --clearmodifiers ctrl+t; sleep 1; }
  local ms=()
  local key=ctrl+bracketleft
  [ "${COLD:-0}" = 1 ] && key=ctrl+bracketright
  local tracer=
  [ "${STALL:-0}" = 1 ] && perf_start
  for _ in $(seq "$steps"); do
    if [ -n "$tracer" ]; then
      now_ns >>"$tmp/keys"
      xdotool key --clearmodifiers "$key"
      sleep 0.8
    else
      ms+=("$(step "$key")")
    fi
    if [ "${TURN:-0}" = 1 ]; then
      [ "$key" = ctrl+bracketleft ] && key=ctrl+bracketright || key=ctrl+bracketleft
    fi
  done
  if [ -n "$tracer" ]; then
    perf_stop
    mapfile -t ms < <(stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}")
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
  fi
  # With ALL=1, every step in the order taken as well.
  [ "${ALL:-0}" = 1 ] && printf '%s steps in order (ms):%s\n' "$name" "$(printf ' %.1f' $(printf '%s\n' "${ms[@]}" | awk '{ print $1 / 1000 }'))"
  printf '%s\n' "${ms[@]}" | sort -n | awk -v name="$name" -v years="$years" '
    { v[NR] = $1 }
    END { printf "%s %dy: median %.1f ms, highest %.1f ms (%d steps)\n", name, years,
          (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000, v[NR] / 1000, NR }'
}
# Each page in a program of its own, so one walk does not leave anything to the next.
for page in ${PAGES:-week trends}; do
  case $page in
    week) key=ctrl+1 ;;
    month) key=ctrl+2 ;;
    year) key=ctrl+3 ;;
    trends) key=ctrl+4 ;;
    food | training) key= ;;
    food-sheet | editor) type_into "$page" food; continue ;;
    training-sheet) type_into "$page" training; continue ;;
    food-save) save_into "$page" food; continue ;;
    training-save) save_into "$page" training; continue ;;
    *) echo "no page $page" >&2; exit 2 ;;
  esac
  [ "${COLD:-0}" = 1 ] && export PENDREL_DATE=$(date -d yesterday +%Y-%m-%d)
  if [ -n "$key" ]; then start_app week; else start_app "$page"; fi
  walk "$page" "$key"
done
