#!/usr/bin/env bash
# Runs the built orvanta as a user would, for what only the whole program shows: what it does
# without a display, its version, what reaches the terminal for a command line it refuses, and
# the exit status of a check.
#
# Usage: check_orvanta_program.sh ORVANTA VERSION
set -uo pipefail

orvanta=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# run EXPECTED_STATUS ARGS...: runs orvanta without a display; its output lands in out and err.
run() {
  local expected=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" "$@" >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "orvanta $* exited $got, not $expected: $(cat out err)"
}

# Without a display and without --frames the program does not fall back to a capture on its
# own: not from a real controller, not from a simulated one.
for args in "" "--simulate"; do
  # shellcheck disable=SC2086
  run 2 $args
  grep -q -- '--frames' err || fail "orvanta $args without a display does not name --frames: $(cat err)"
  [ ! -s out ] || fail "orvanta $args without a display wrote to stdout: $(cat out)"
  [ ! -e orvanta-snapshot.png ] || fail "orvanta $args without a display wrote a picture"
done

run 0 --version
[ "$(cat out)" = "orvanta $version" ] || fail "--version printed '$(cat out)', not 'orvanta $version'"

run 0 --help
grep -q -- '--frames N' out || fail "--help does not describe --frames: $(cat out)"

# An escape sequence in an argument is shown, not sent to the terminal.
run 2 --frames $'\e[2J'
grep -qF -- "not '\x1B[2J'" err || fail "the refusal of --frames does not show the escape: $(cat err)"
! grep -q $'\e' err || fail "the refusal of --frames sends the raw escape to the terminal"

# The check's exit status as a test station reads it: pass, fail, and no verdict for a refused
# command line or no controller.
run 0 --simulate=latency_us=0,signal=flat:200 --frames 5 --check
grep -qx 'PASS: all 640 channels pass' out || fail "a healthy screen does not pass: $(cat out)"
run 1 --simulate=latency_us=0,signal=flat:200,dead=5 --frames 5 --check
grep -qx 'FAIL: 1 of 640 channels fail' out || fail "a dead channel does not fail: $(cat out)"
run 2 --simulate=latency_us=0 --check --rule abs
run 2 --simulate=latency_us=0,vid=0x1234 --frames 5 --check
grep -q '^No verdict' out || fail "no controller is not told as no verdict: $(cat out)"

exit $status
