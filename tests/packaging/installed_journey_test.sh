#!/usr/bin/env bash
# Steps 1 to 3 of the two-computers journey with what the packages install:
# the server from the root that packages_test.sh unpacked, and both programs
# started by the installed launcher. Exit 77 (skipped) only when the journey
# says a tool is missing.
#   installed_journey_test.sh <unpacked root> <journeys_tests>
set -uo pipefail
root=$1
journeys=$2
fail() { echo "installed journey: $*" >&2; exit 1; }

for f in usr/bin/ovrin usr/lib/ovrin/Ovrin usr/bin/ovrin-server; do
  [ -x "$root/$f" ] || fail "the unpacked root has no /$f (the test 'packages' unpacks it)"
done
[ -x "$journeys" ] || fail "no journey program at $journeys"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The launcher finds the program beside itself, so it runs from the root as from /usr.
OVRIN_JOURNEY_PROGRAM=$root/usr/bin/ovrin OVRIN_JOURNEY_SERVER=$root/usr/bin/ovrin-server OVRIN_JOURNEY_STEPS=3 \
QT_QPA_PLATFORM=offscreen QUILLET_TEST=1 \
  "$journeys" --gtest_filter='*TwoComputers.StayInStepThroughTheirOwnServer/SQLite:TwoComputers.*' 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "the journey failed (exit $status)"
if grep -q '^\[  SKIPPED \]' "$log"; then
  echo "installed journey: skipped, $(grep -m1 -A1 'Skipped' "$log" | tail -1)"
  exit 77
fi
grep -q '^\[       OK \] .*TwoComputers\.' "$log" || fail "the journey did not run"
echo "installed journey: passes"
