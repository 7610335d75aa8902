#!/usr/bin/env bash
# Both Windows programs as a user runs them, under wine, on the simulated controller: a firmware
# download whose flash holds exactly the file's image, a check with its JSON report, and a
# recording made and replayed to a picture.
#
# Usage: check_programs_under_wine.sh WINE_RUN ORVANTA.EXE KESTRUNE.EXE SAMPLE_FIRMWARE.EXE
set -uo pipefail

run=$1 orvanta=$2 kestrune=$3 sample=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# program EXPECTED EXE ARGS...: runs a program under wine, its output in out and err.
program() {
  local expected=$1
  shift
  "$run" "$@" >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "$(basename "$1") ${*:2} exited $got, not $expected: $(cat out err)"
}

program 0 "$sample" fw.rom
[ -s fw.rom ] || fail "no sample firmware was written"
program 0 "$kestrune" --simulate="dump=flash.bin,latency_us=0,replug_ms=0" --download fw.rom
grep -q 'Download completed' out err || fail "the download did not complete: $(cat out err)"
# The image is the file after its 1024-byte header; the flash holds it from its start.
image=$(($(wc -c <fw.rom) - 1024))
tail -c +1025 fw.rom >image.bin
cmp -n "$image" image.bin flash.bin || fail "the flash does not hold the image exactly"

program 0 "$orvanta" --simulate=latency_us=0,signal=flat:200 --frames 20 --check --json check.json
python3 -c 'import json; assert json.load(open("check.json"))["verdict"] == "pass"' ||
  fail "the check's report does not say pass: $(cat check.json)"
program 1 "$orvanta" --simulate=latency_us=0,signal=flat:200,dead=5 --frames 20 --check
grep -q 'FAIL: 1 of 640 channels fail' out || fail "a dead channel does not fail: $(cat out)"

program 0 "$orvanta" --simulate=latency_us=0 --frames 30 --record run.dircd
program 0 "$orvanta" --replay run.dircd --frame 30 --snapshot frame.png
[ "$(head -c 8 frame.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "the replayed frame is no PNG picture"

exit $status
