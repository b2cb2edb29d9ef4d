# Sourced by the scripts that drive the running program.
#
# make_journal writes a generated journal of "$years" years ending today with
# "$bench/bench/browse_bench" into a temporary "$tmp" (data in "$tmp/data", settings
# in "$tmp/xdg"), removed with the program on exit; with LINES, today's food and
# training that many lines long; with LONG_LINE, each of them one line of about that
# many bytes (LONG_FOOD or LONG_TRAINING: only that one), and with THEN_LINE that line
# after the training's.
make_journal() {
  tmp=$(mktemp -d)
  app=
  trap 'if [ -n "$app" ]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/data" "$tmp/xdg/Pendrel"
  echo '{"onboarded": true}' >"$tmp/xdg/Pendrel/settings.json"
  "$bench/bench/browse_bench" --journal "$tmp/data" "$years" ${LINES:+"$LINES"} \
    ${LONG_LINE:+--long "$LONG_LINE"} \
    ${LONG_FOOD:+--long-food "$LONG_FOOD"} ${LONG_TRAINING:+--long-training "$LONG_TRAINING"} ${THEN_LINE:+--then "$THEN_LINE"}
}

# start_app PAGE starts
# "$build/bin/Ovrin" on the journal in "$tmp/data" (or "$data" when set; settings in "$tmp/xdg") on PAGE,
# on display "$display", sets $app and $window and puts the keyboard focus inside
# the window; a program started before is stopped first.
start_app() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  DISPLAY=$display PENDREL_DIR="${data:-$tmp/data}" PENDREL_PAGE=$1 XDG_DATA_HOME="$tmp/xdg" \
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
}
