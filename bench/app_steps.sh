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
# corner for the editor) and type STEPS keys into it (KEY, default x), KEY_GAP seconds
# apart (default 0.15), where its caret stands. Printed per sheet: the first key, the second, and the
# median and highest of the rest; each the UI thread's CPU from the key to the next,
# or with STALL=1 (and CPU=1) as for the steps. LINES makes today's food and training
# that many lines long (the generated day's lines over and over); LONG_LINE makes each
# of them one line of about that many bytes (the day's lines joined by spaces),
# LONG_FOOD or LONG_TRAINING only that one, and THEN_LINE puts that line after the
# training's (say "Squat 5x5").
#
# PAGES chat opens and closes the chat panel STEPS times, by Ctrl+J and Escape, KEY_GAP
# seconds apart (default 0.8, the motion's time and more): per opening and per closing,
# the program's CPU from the key until the motion has settled, or with STALL=1 the
# longest busy stretch, which is the motion's longest frame.
#
# PAGES note-keys, note-wheel and note-paste work on this week's note, made NOTE_LINES
# lines long (default 300) on the week page: note-keys types STEPS keys into it as the
# sheets are typed into; note-wheel turns the mouse wheel STEPS steps down the page
# over it, a step every 0.8 s, read as the page steps are; note-paste pastes 10,000
# emoji at its start (browse_bench holds them on the clipboard) and reads the 6 s
# after: the UI thread's CPU, or with STALL=1 (and CPU=1) its longest stretch.
# note-drag presses at the note's first line and holds the mouse 50 px below the
# window's bottom edge for 3 s, as a person drags a selection on down the page: the
# lines then selected (copied and read back with xclip) and the UI thread's CPU. Emoji
# cost what the fonts make them cost: without a colour emoji font they are drawn as
# plain glyphs or boxes (FONTCONFIG_FILE can add one for the program alone).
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
case " ${PAGES:-} " in
  *" note-"*) export NOTE_LINES=${NOTE_LINES:-300} ;;
esac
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
  xdotool "$@"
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
  if [ "$name" = note-keys ]; then
    click_note
  else
    xdotool mousemove --window "$window" 1003 140 click 1
  fi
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
    xdotool key "${KEY:-x}"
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
  local lines=${LINES:-its}
  [ "$1" = note-keys ] && lines=$NOTE_LINES
  # The first two keys as they came, then the rest in order of size.
  { printf '%s\n' "${ms[@]:0:2}"; printf '%s\n' "${ms[@]:2}" | sort -n; } | awk -v name="$name" -v years="$years" \
    -v lines="$lines" '
    { v[NR] = $1 }
    END { m = NR - 2; mid = m % 2 ? v[2 + (m + 1) / 2] : (v[2 + m / 2] + v[3 + m / 2]) / 2
          printf "%s %dy, %s lines: first %.1f ms, second %.1f ms, then median %.1f ms, highest %.1f ms (%d keys)\n",
                 name, years, lines, v[1] / 1000, v[2] / 1000, mid / 1000, v[NR] / 1000, NR }'
}
# Where the week note's text starts in the window, as "X Y": the note's fill is found
# down the middle of the side column in a picture of the window.
note_at() {
  import -window "$window" "$tmp/shot.png"
  local x=1090 y
  # awk reads to the end: leaving early would stop convert mid-write and fail the pipe.
  y=$(convert "$tmp/shot.png" -crop "1x2000+$x+0" +repage txt:- | awk -F'[,:]' '/#FFF3A8/ && !y { y = $2 } END { print y }')
  [ -n "$y" ] || { echo "no week note on the page" >&2; exit 1; }
  # Below the note's title.
  echo "$x $((y + 70))"
}
click_note() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(note_at) click 1
  # The caret at the text's start, where a paste pushes every line down.
  xdotool key --clearmodifiers ctrl+Home
  sleep 0.5
}
# Prints "NAME: first F ms, second S ms, then median M ms, highest H ms (N)" of the
# figures in µs on standard input.
summary() {
  local v=()
  mapfile -t v
  { printf '%s\n' "${v[@]:0:2}"; printf '%s\n' "${v[@]:2}" | sort -n; } | awk -v name="$1" '
    NF { v[++n] = $1 }
    END { if (n < 3) { printf "%s:", name; for (i = 1; i <= n; i++) printf " %.1f ms", v[i] / 1000; print ""; exit }
          m = n - 2; mid = m % 2 ? v[2 + (m + 1) / 2] : (v[2 + m / 2] + v[3 + m / 2]) / 2
          printf "%s: first %.1f ms, second %.1f ms, then median %.1f ms, highest %.1f ms (%d)\n",
                 name, v[1] / 1000, v[2] / 1000, mid / 1000, v[n] / 1000, n }'
}
chat() {
  start_app week
  local gap=${KEY_GAP:-0.8} ms=() tracer= key name=chat
  [ "${STALL:-0}" = 1 ] && perf_start
  for i in $(seq $((steps * 2))); do
    [ $((i % 2)) = 1 ] && key=ctrl+j || key=Escape
    if [ -n "$tracer" ]; then
      now_ns >>"$tmp/keys"
      xdotool key --clearmodifiers "$key"
      sleep "$gap"
    else
      ms+=("$(step key --clearmodifiers "$key")")
    fi
  done
  if [ -n "$tracer" ]; then
    perf_stop
    mapfile -t ms < <(stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}")
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
  fi
  for i in "${!ms[@]}"; do if [ $((i % 2)) = 0 ]; then echo "${ms[$i]}"; fi; done | summary "$name ${years}y, opening"
  for i in "${!ms[@]}"; do if [ $((i % 2)) = 1 ]; then echo "${ms[$i]}"; fi; done | summary "$name ${years}y, closing"
}
note_wheel() {
  start_app week
  local ms=() tracer= name="note-wheel"
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(note_at)
  sleep 0.5
  [ "${STALL:-0}" = 1 ] && perf_start
  for _ in $(seq "$steps"); do
    if [ -n "$tracer" ]; then
      now_ns >>"$tmp/keys"
      xdotool click 5
      sleep 0.8
    else
      ms+=("$(step click 5)")
    fi
  done
  if [ -n "$tracer" ]; then
    perf_stop
    mapfile -t ms < <(stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}")
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
  fi
  local total=0
  for v in "${ms[@]}"; do total=$((total + v)); done
  printf '%s\n' "${ms[@]}" | summary "$name ${years}y, $NOTE_LINES lines"
  echo "$name ${years}y, $NOTE_LINES lines: all $steps steps $((total / 1000)) ms"
}
note_paste() {
  python3 -c 'print("".join(chr(0x1F600 + i % 80) for i in range(10000)), end="")' >"$tmp/emoji.txt"
  DISPLAY=$display timeout 120 "$bench/bench/browse_bench" --hold-clipboard "$tmp/emoji.txt" &
  local holder=$! tracer= name="note-paste" at
  start_app week
  click_note
  [ "${STALL:-0}" = 1 ] && perf_start
  at=$(ui_cpu)
  [ -n "$tracer" ] && now_ns >>"$tmp/keys"
  xdotool key --clearmodifiers ctrl+v
  sleep 6
  if [ -n "$tracer" ]; then
    perf_stop
    name="$name stall"
    [ "${CPU:-0}" = 1 ] && name="$name cpu"
    stalls "$tmp/poll.data" "$tmp/keys" "${CPU:-0}" | summary "$name ${years}y, 10000 emoji"
  else
    echo "$(( ($(ui_cpu) - at) / 1000 ))" | summary "$name cpu ${years}y, 10000 emoji, UI thread over 6 s"
  fi
  kill "$holder" 2>/dev/null || true
}
note_drag() {
  start_app week
  click_note
  local height at lines
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  # shellcheck disable=SC2046
  set -- $(note_at)
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  sleep 0.2
  at=$(ui_cpu)
  xdotool mousemove --window "$window" "$1" $((height + 50))
  sleep 3
  xdotool mouseup 1
  at=$(( ($(ui_cpu) - at) / 1000 ))
  xdotool key --clearmodifiers ctrl+c
  sleep 0.5
  lines=$(DISPLAY=$display xclip -o -selection clipboard | awk 'END { print NR }')
  echo "note-drag ${years}y, $NOTE_LINES lines: $lines lines selected in 3 s, UI thread $((at / 1000)) ms"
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
      ms+=("$(step key --clearmodifiers "$key")")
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
    note-keys) type_into "$page" week; continue ;;
    note-wheel) note_wheel; continue ;;
    note-paste) note_paste; continue ;;
    note-drag) note_drag; continue ;;
    chat) chat; continue ;;
    training-sheet) type_into "$page" training; continue ;;
    food-save) save_into "$page" food; continue ;;
    training-save) save_into "$page" training; continue ;;
    *) echo "no page $page" >&2; exit 2 ;;
  esac
  [ "${COLD:-0}" = 1 ] && export PENDREL_DATE=$(date -d yesterday +%Y-%m-%d)
  if [ -n "$key" ]; then start_app week; else start_app "$page"; fi
  walk "$page" "$key"
done
