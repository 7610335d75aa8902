#!/usr/bin/env bash
# A station that reads only the reports: for every case it meets (healthy, failing, unjudged, in
# download mode, unplugged during the run, none attached, a refused command line, two screens
# and no choice, an update of several), each report parses and names every controller with its
# port, ids, serial, the tool, station, unit, start, duration, outcome and reason. Then the
# station log that both programs add to, run after run: a line per unit served, and no run when
# the log cannot be written.
#
# Usage: check_station_reports.sh ORVANTA KESTRUNE SAMPLE_FIRMWARE STATION_RECORD
set -uo pipefail

orvanta=$1 kestrune=$2 sample=$3 record=$4
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# check NAME EXPECTED_STATUS EXPECTED_LINES PROGRAM ARGS...: runs the program with its reports
# named, then the station's record of them, which must have EXPECTED_LINES lines, each with a
# start, the station and the unit.
check() {
  local name=$1 expected=$2 lines=$3
  shift 3
  rm -f r.json r.xml
  local junit=()
  [ "$(basename "$1")" = orvanta ] && junit=(--junit r.xml)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$@" --json r.json "${junit[@]}" --station line-2 --unit "SN 0042" >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "$name: exited $got, not $expected: $(cat out err)"
  if ! python3 "$record" r.json ${junit:+r.xml} >record 2>record.err; then
    fail "$name: the station cannot read the reports: $(cat record.err)"
    return
  fi
  [ "$(wc -l <record)" -eq "$lines" ] || fail "$name: $(wc -l <record) records, not $lines: $(cat record)"
  while IFS=$'\t' read -r port vid pid serial tool station unit started seconds result reason; do
    [ "$station" = line-2 ] && [ "$unit" = "SN 0042" ] ||
      fail "$name: station '$station' and unit '$unit' in the record"
    [[ $started =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z$ ]] ||
      fail "$name: the start '$started' is no UTC time"
    [[ $tool =~ ^(orvanta|kestrune)\ [0-9] ]] || fail "$name: the tool '$tool'"
    [[ $seconds =~ ^[0-9]+\.[0-9]{3}$ ]] || fail "$name: the duration '$seconds'"
    [ -n "$result" ] && [ -n "$reason" ] || fail "$name: an empty outcome or reason"
    echo "$name|$port|$vid|$pid|$serial|$result|$reason" >>all-records
  done <record
}

# want NAME PATTERN: a record of the case matches the extended regular expression PATTERN
# (name|port|vid|pid|serial|outcome|reason).
want() {
  grep -qE "^$1\|$2" all-records || fail "$1: no record matches '$2': $(grep "^$1|" all-records)"
}

healthy='latency_us=0,signal=flat:200'
check healthy 0 1 "$orvanta" --simulate="$healthy,serial=AB-77" --frames 5 --check
want healthy '1-1\|1AAD\|000F\|AB-77\|pass\|-$'
check failing 1 1 "$orvanta" --simulate="$healthy,dead=5" --frames 5 --check
want failing '1-1\|1AAD\|000F\|-\|fail\|-$'
check unknown-ids 2 1 "$orvanta" --simulate="$healthy,vid=0x1234" --frames 5 --check
want unknown-ids '1-1\|1234\|000F\|-\|none\|No device connected'
check download-mode 2 1 "$orvanta" --simulate="$healthy,mode=download,port=3-2" --frames 5 --check
want download-mode '3-2\|DF51\|DF51\|-\|none\|the controller at port 3-2 is in download mode'
check unplugged 2 1 "$orvanta" --simulate="$healthy,fault=unplug@100" --frames 50 --check
want unplugged '1-1\|1AAD\|000F\|-\|none\|Streaming ended after '
check refused 2 1 "$orvanta" --simulate="$healthy" --check --tolerance 200
want refused '-\|-\|-\|-\|none\|the command line was refused: --tolerance'
two="port=1-1,$healthy;port=1-2,$healthy,dead=5"
check two-no-choice 2 2 "$orvanta" --simulate="$two" --frames 5 --check
want two-no-choice '1-2\|1AAD\|000F\|-\|none\|2 controllers are attached'
check two-all 1 2 "$orvanta" --simulate="$two" --frames 5 --all --check
want two-all '1-1\|1AAD\|000F\|-\|pass\|-$'
want two-all '1-2\|1AAD\|000F\|-\|fail\|-$'
check all-with-download 2 2 "$orvanta" --simulate="$healthy;$healthy,mode=download" --frames 5 --all --check
want all-with-download '1-2\|DF51\|DF51\|-\|none\|the controller at port 1-2 is in download mode'

"$sample" fw.rom >/dev/null || fail "no sample firmware"
fleet="latency_us=0,replug_ms=0,serial=S1;latency_us=0,replug_ms=0,fault=badsum@12;latency_us=0,replug_ms=0,mode=download"
check fleet 1 3 "$kestrune" --simulate="$fleet" --all --download fw.rom
want fleet '1-1\|1AAD\|000F\|S1\|ok\|-$'
want fleet '1-2\|1AAD\|000F\|-\|failed\|:\( The data packet error!!!'
want fleet '1-3\|DF51\|DF51\|-\|ok\|-$'
python3 - <<'PYTHON' || fail "fleet: the firmware is not named in the report"
import json
firmware = json.load(open("r.json"))["firmware"]
assert firmware["file"] == "fw.rom" and len(firmware["sha256"]) == 64, firmware
assert firmware["header"]["vendorId"] == "DF51", firmware
PYTHON
check list 0 3 "$kestrune" --simulate="$fleet" --list
want list '1-3\|DF51\|DF51\|-\|download\|-$'

# Nothing attached: the real backend on a machine without a controller. Skipped where one is.
if [ -z "$(ls /sys/class/hidraw 2>/dev/null)" ]; then
  check none-attached 2 1 "$orvanta" --frames 5 --all --check
  want none-attached '-\|-\|-\|-\|none\|no controller is attached'
  check none-to-update 1 1 "$kestrune" --all --default
  want none-to-update '-\|-\|-\|-\|failed\|no controller is attached'
  # A run that found no controller leaves one line that names none.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvanta" --frames 5 --all --check \
    --log none.jsonl >/dev/null 2>&1
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kestrune" --all --default \
    --log none.jsonl >/dev/null 2>&1
  python3 "$record" --log none.jsonl >none-records 2>&1 || fail "none-attached log: $(cat none-records)"
  grep -qE '^-	-	-	-	orvanta .*	none	no controller is attached' none-records &&
    grep -qE '^-	-	-	-	kestrune .*	failed	no controller is attached' none-records &&
    [ "$(wc -l <none-records)" -eq 2 ] || fail "none-attached log: $(cat none-records)"
fi

# The station log: both programs add to one file, run after run; a line per controller served.
# logged NAME EXPECTED_STATUS PROGRAM ARGS...: runs the program with the log station.jsonl.
logged() {
  local name=$1 expected=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$@" --log station.jsonl --station line-2 --unit "SN 0042" >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "log $name: exited $got, not $expected: $(cat out err)"
}
one='latency_us=0,replug_ms=0,serial=S9'
logged download 0 "$kestrune" --simulate="$one" --download fw.rom
logged fleet 1 "$kestrune" --simulate="$fleet" --all --download fw.rom
logged healthy 0 "$orvanta" --simulate="$healthy,serial=AB-77" --frames 5 --check
logged failing 1 "$orvanta" --simulate="$healthy,dead=5+17" --frames 5 --check
logged two-all 1 "$orvanta" --simulate="$two" --frames 5 --all --check
if python3 "$record" --log station.jsonl >log-records 2>log-records.err; then
  expected=(
    '1-1	1AAD	000F	S9	kestrune [^	]+	line-2	SN 0042	[^	]+	[^	]+	ok	-$'
    '1-1	1AAD	000F	S1	kestrune .*	ok	-$'
    '1-2	1AAD	000F	-	kestrune .*	failed	:\( The data packet error!!!$'
    '1-3	DF51	DF51	-	kestrune .*	ok	-$'
    '1-1	1AAD	000F	AB-77	orvanta .*	pass	-$'
    '1-1	1AAD	000F	-	orvanta .*	fail	-$'
    '1-1	1AAD	000F	-	orvanta .*	pass	-$'
    '1-2	1AAD	000F	-	orvanta .*	fail	-$'
  )
  [ "$(wc -l <log-records)" -eq ${#expected[@]} ] ||
    fail "log: $(wc -l <log-records) lines, not ${#expected[@]}: $(cat log-records)"
  for i in "${!expected[@]}"; do
    sed -n "$((i + 1))p" log-records | grep -qE "^${expected[$i]}" ||
      fail "log: line $((i + 1)) is not '${expected[$i]}': $(sed -n "$((i + 1))p" log-records)"
  done
else
  fail "log: the station cannot read it: $(cat log-records.err)"
fi
sha=$(sha256sum fw.rom | cut -d' ' -f1)
SHA=$sha python3 - <<'PYTHON' || fail "log: the firmware or the failing channels are not as sent and found"
import json, os
lines = [json.loads(line) for line in open("station.jsonl", encoding="utf-8")]
for line in lines[:4]:
    assert line["command"] == "download", line
    firmware = line["firmware"]
    assert firmware["file"] == "fw.rom" and firmware["sha256"] == os.environ["SHA"], firmware
    assert firmware["bytes"] == os.path.getsize("fw.rom"), firmware
assert [line["state"] for line in lines[:4]] == ["normal", "normal", "download", "normal"], lines
assert lines[2]["next"] == "kestrune --device 1-2 --download fw.rom", lines[2]
assert lines[4]["failingChannels"] == [], lines[4]
failing = lines[5]["failingChannels"]
assert [(c["index"], c["group"], c["position"]) for c in failing] == [(5, "A", 5), (17, "A", 17)], failing
assert all(c["failures"] == 5 for c in failing), failing
assert [c["index"] for c in lines[7]["failingChannels"]] == [5], lines[7]
PYTHON

# A log that cannot be opened refuses the run before a controller hears anything; a line that
# cannot be written (a full disk) fails a run that succeeded.
before=$(cat station.jsonl)
refused() {
  local name=$1 expected=$2 why=$3
  shift 3
  rm -f trace.txt
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >out 2>err
  local got=$?
  [ "$got" -eq "$expected" ] || fail "log $name: exited $got, not $expected: $(cat out err)"
  grep -q "annot write the station log $why" err || fail "log $name: no reason said: $(cat err)"
}
refused kestrune-unopened 1 "no-folder/station.jsonl: No such file or directory" \
  "$kestrune" --simulate="$one" --download fw.rom --trace trace.txt --log no-folder/station.jsonl
[ ! -s trace.txt ] || fail "log kestrune-unopened: the controller was sent: $(head -3 trace.txt)"
refused kestrune-all-unopened 1 "no-folder/station.jsonl" \
  "$kestrune" --simulate="$fleet" --all --default --log no-folder/station.jsonl
! grep -q '^\[1-' out || fail "log kestrune-all-unopened: a controller was served: $(cat out)"
refused orvanta-unopened 2 "no-folder/station.jsonl: No such file or directory" \
  "$orvanta" --simulate="$healthy" --frames 5 --check --trace trace.txt --log no-folder/station.jsonl
[ ! -s trace.txt ] || fail "log orvanta-unopened: the controller was sent: $(head -3 trace.txt)"
refused kestrune-full 1 "/dev/full: No space left on device" \
  "$kestrune" --simulate="$one" --default --log /dev/full
refused orvanta-full 2 "/dev/full: No space left on device" \
  "$orvanta" --simulate="$healthy" --frames 5 --check --log /dev/full
[ "$(cat station.jsonl)" = "$before" ] || fail "log: a refused run changed the log"
# A log over the firmware file it is sent would add to that file.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$kestrune" --simulate="$one" --download fw.rom --log fw.rom >out 2>err
[ $? -eq 2 ] && grep -q -- "--log and --download name the same file" err ||
  fail "log over the firmware file: not refused: $(cat out err)"
[ "$(sha256sum fw.rom | cut -d' ' -f1)" = "$sha" ] || fail "log over the firmware file: it changed"

exit $status
