#!/usr/bin/env bash
# Runs the built kestrune on a simulated controller and interrupts it as a user, a dropped
# terminal and a pipe would, while it transfers: Ctrl+C ends it between two packets with exit 130
# and says how to finish; a hang-up and a reader that goes away early do not stop the update,
# which ends with exit 0 and the same flash as an update left alone.
#
# Each signal is sent once the program has printed its first progress line, read from its
# standard output, so the check waits on the program and never on the clock.
#
# Usage: check_kestrune_signals.sh KESTRUNE SAMPLE_FIRMWARE
set -uo pipefail

kestrune=$1
sample=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

"$sample" image.rom >/dev/null || { echo "FAIL: the sample firmware was not written" >&2; exit 1; }
# An option is not taken for the name of the file to write.
"$sample" --help >/dev/null || fail "the sample writer's --help failed"
"$sample" --vid 2>/dev/null && fail "the sample writer took --vid for a file name"
[ ! -e --help ] && [ ! -e --vid ] || fail "the sample writer wrote a file named as an option"

# The flash of an update that nothing disturbs.
"$kestrune" --simulate=dump=reference.bin --download image.rom >out 2>err
got=$?
[ "$got" -eq 0 ] || fail "the undisturbed update exited $got: $(cat out err)"
[ -s reference.bin ] || fail "the undisturbed update left no flash dump"

# signal_at_progress SIGNAL DUMP: runs the update with its standard output on a pipe, sends
# SIGNAL when the first progress line arrives and reads the rest; the exit status lands in got,
# the output in out and err.
signal_at_progress() {
  local signal=$1 dump=$2 line sent=0
  rm -f pipe out err
  mkfifo pipe
  # Slow enough that the transfer is far from its end when the first line arrives.
  "$kestrune" --simulate="latency_us=1000,dump=$dump" --download image.rom >pipe 2>err &
  pid=$!
  exec 3<pipe
  while IFS= read -r line <&3; do
    printf '%s\n' "$line" >>out
    if [ "$sent" -eq 0 ] && [[ $line == *' packets'* ]]; then
      kill -s "$signal" "$pid"
      sent=1
    fi
  done
  exec 3<&-
  wait "$pid"
  got=$?
  pid=
  [ "$sent" -eq 1 ] || fail "no progress line arrived before kestrune ended: $(cat out err)"
}

# Ctrl+C: the transfer ends between two packets; nothing is flashed to the end, so no dump.
signal_at_progress INT interrupted.bin
[ "$got" -eq 130 ] || fail "after SIGINT kestrune exited $got, not 130: $(cat err)"
grep -qE '^kestrune: interrupted by SIGINT after [0-9]+ of [0-9]+ packets were written$' err ||
  fail "after SIGINT kestrune did not say how far it came: $(cat err)"
tail -n 1 err | grep -qx 'kestrune: the controller stays in download mode; running the same command again completes the update' ||
  fail "after SIGINT kestrune did not say last how to finish: $(cat err)"
[ ! -e interrupted.bin ] || fail "after SIGINT the transfer was completed all the same"

# A dropped terminal: the update runs on to its end.
signal_at_progress HUP hangup.bin
[ "$got" -eq 0 ] || fail "after SIGHUP kestrune exited $got, not 0: $(cat err)"
cmp -s hangup.bin reference.bin || fail "after SIGHUP the flash differs from the undisturbed one"

# A reader that takes one byte and goes: every later line is lost, the update is not.
"$kestrune" --simulate="latency_us=1000,dump=piped.bin" --download image.rom 2>err | head -c 1 >/dev/null
got=${PIPESTATUS[0]}
[ "$got" -eq 0 ] || fail "with its output closed early kestrune exited $got, not 0: $(cat err)"
cmp -s piped.bin reference.bin || fail "with its output closed early the flash differs from the undisturbed one"
grep -qx ':) Download completed......' err ||
  fail "with its output closed early the messages on standard error are not whole: $(cat err)"
tail -n 1 err | grep -q '^kestrune: cannot write the standard output: ' ||
  fail "with its output closed early the lost output is not said last: $(cat err)"

# The simulator's dump of the flash must not replace the firmware file it is sent.
cp image.rom image.copy
"$kestrune" --simulate=dump=image.rom --download image.rom >out 2>err
got=$?
[ "$got" -eq 2 ] || fail "a dump over the firmware file exited $got, not 2: $(cat err)"
grep -q 'name the same file' err || fail "a dump over the firmware file is not refused: $(cat err)"
cmp -s image.rom image.copy || fail "the firmware file was changed"

# Where standard output is the result, output that cannot be written is a failure, and said.
if [ -w /dev/full ]; then
  "$kestrune" --simulate="latency_us=0;latency_us=0" --list --json >/dev/full 2>err
  got=$?
  [ "$got" -eq 1 ] || fail "--list --json to a full disk exited $got, not 1"
  grep -q 'cannot write the standard output' err || fail "a lost --list is not said: $(cat err)"
fi

exit $status
