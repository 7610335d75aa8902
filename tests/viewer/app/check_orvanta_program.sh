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

# replay_piped EXPECTED_STATUS: runs orvanta --replay - on what comes through a pipe from stdin.
replay_piped() {
  local expected=$1
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" --replay - >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "orvanta --replay - exited $got, not $expected: $(cat out err)"
}

# A recording piped into --replay - is told as the same file is; a link dropped inside a record
# keeps the frames before it; a terminal on the way (ssh -t) is named.
run 0 --simulate=latency_us=0,channels=20x12 --frames 5 --record piped.dircd
run 0 --replay piped.dircd
sed 's/^piped.dircd: /standard input: /' out >file.out
cat piped.dircd | replay_piped 0
cmp -s out file.out || fail "--replay - told another recording than the file: $(cat out file.out)"
head -c -3 piped.dircd | replay_piped 0
grep -qx 'the stream ended inside a record ([0-9]* bytes): every frame before it is shown' out ||
  fail "a stream cut inside a record is not told so: $(cat out err)"
sed 's/$/\r/' piped.dircd | replay_piped 1
grep -qF '(a terminal? run ssh without -t)' err || fail "a terminal on the way is not named: $(cat err)"

# The check's exit status as a test station reads it: pass, fail, and no verdict for a refused
# command line or no controller.
run 0 --simulate=latency_us=0,signal=flat:200 --frames 5 --check
grep -qx 'PASS: all 640 channels pass' out || fail "a healthy screen does not pass: $(cat out)"
run 1 --simulate=latency_us=0,signal=flat:200,dead=5 --frames 5 --check
grep -qx 'FAIL: 1 of 640 channels fail' out || fail "a dead channel does not fail: $(cat out)"
run 2 --simulate=latency_us=0 --check --rule abs
# A refused check leaves no earlier run's verdict behind.
echo '{"verdict": "pass"}' >old.json
run 2 --simulate=latency_us=0 --check --tolerance 200 --json old.json
grep -q '"reason": "the command line was refused: --tolerance' old.json ||
  fail "a refused check left its report as it was: $(cat old.json)"
run 2 --simulate=latency_us=0,vid=0x1234 --frames 5 --check
grep -q '^No verdict' err || fail "no controller is not told as no verdict: $(cat out err)"
# The report alone on standard output; every line for people on standard error.
run 0 --simulate=latency_us=0,signal=flat:200 --frames 5 --check --json
python3 -c 'import json, sys; assert json.load(open("out"))["verdict"] == "pass"' ||
  fail "--json alone does not leave the report alone on standard output: $(cat out)"
grep -qx 'PASS: all 640 channels pass' err || fail "--json alone hides the verdict line: $(cat err)"

# Two screens and no choice: neither is judged for the other, the run gives no verdict, and the
# report says why; --device judges the one named.
sim='--simulate=port=1-1,latency_us=0,signal=flat:200;port=1-2,latency_us=0,signal=flat:200,dead=5'
run 2 "$sim" --frames 5 --check --json two.json --junit two.xml
grep -qF 'orvanta: 2 controllers are attached, at ports 1-1, 1-2: choose one with --device PORT, or check every one with --all' err ||
  fail "two controllers without a choice are not refused: $(cat out err)"
grep -q '"verdict": "none"' two.json || fail "the refusal left no 'none' report: $(cat two.json)"
grep -q '<error message="2 controllers are attached' two.xml ||
  fail "the refusal left no JUnit error: $(cat two.xml)"
run 2 "$sim" --frames 5
grep -qF 'choose one with --device PORT' err || fail "a capture of one of two is not refused: $(cat err)"
run 1 "$sim" --device 1-2 --frames 5 --check
grep -qx 'FAIL: 1 of 640 channels fail' out || fail "--device 1-2 does not judge 1-2: $(cat out)"

# signal_during_check SIGNAL: a check of a healthy screen that receives SIGNAL once it streams;
# its exit status lands in got.
signal_during_check() {
  rm -f sig.out sig.json
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" \
    --simulate=latency_us=1000,signal=flat:200 --frames 400 --check --json sig.json >sig.out 2>&1 &
  local pid=$!
  # The bound only ends a run that never streams; the wait is for its line.
  for _ in $(seq 1 400); do
    grep -q '^Device information' sig.out 2>/dev/null && break
    sleep 0.05
  done
  kill -"$1" "$pid"
  wait "$pid"
  got=$?
}

# A dropped ssh session does not end a check; Ctrl+C ends it with reports that say why.
signal_during_check HUP
[ "$got" -eq 0 ] || fail "a check given SIGHUP exited $got, not 0: $(cat sig.out)"
grep -q '"verdict": "pass"' sig.json || fail "a check given SIGHUP left no verdict: $(cat sig.json)"
signal_during_check INT
[ "$got" -eq 130 ] || fail "a check given SIGINT exited $got, not 130: $(cat sig.out)"
grep -q '"reason": "Interrupted by SIGINT after ' sig.json ||
  fail "a check given SIGINT left no reason: $(cat sig.json)"

# A recording streamed to the standard output: the stream alone there, every line for people on
# standard error. A reader that leaves ends it as a reader may, with status 0; a signal ends it
# after a whole record, with 128 + the signal's number, and the stream replays as it came.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" --simulate=latency_us=0 \
  --record - 2>stream.err | head -c 20000 >stream.head
got=${PIPESTATUS[0]}
[ "$got" -eq 0 ] || fail "a stream whose reader left exited $got, not 0: $(cat stream.err)"
[ "$(head -c 5 stream.head)" = DIRCD ] || fail "the stream does not begin with the recording's header"
grep -q 'then the reader left$' stream.err || fail "the reader's leaving is not said: $(cat stream.err)"
[ ! -e ./- ] || fail "streaming to the standard output made a file named -"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" --simulate=latency_us=1000 \
  --record - >stream.dircd 2>stream.err &
pid=$!
for _ in $(seq 1 400); do
  grep -q '^Device information' stream.err 2>/dev/null && break
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
got=$?
[ "$got" -eq 143 ] || fail "a stream given SIGTERM exited $got, not 143: $(cat stream.err)"
grep -q '^Stopped by SIGTERM after ' stream.err || fail "the stop is not said: $(cat stream.err)"
run 0 --replay stream.dircd
! grep -qi 'lost\|damage' out err || fail "the stopped stream does not replay whole: $(cat out err)"
run 2 --simulate --record - --check --json -
grep -q 'both go to the standard output' err || fail "a stream and a report both on standard output: $(cat err)"

# A verdict that cannot reach standard output is no pass.
if [ -w /dev/full ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" \
    --simulate=latency_us=0,signal=flat:200 --frames 5 --check >/dev/full 2>err
  got=$?
  [ "$got" -eq 2 ] || fail "a check whose output is lost exited $got, not 2"
  grep -q 'cannot write the standard output' err || fail "the lost output is not said: $(cat err)"
fi

exit $status
