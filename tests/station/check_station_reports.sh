#!/usr/bin/env bash
# A station that reads only the reports: for every case it meets (healthy, failing, unjudged, in
# download mode, unplugged during the run, none attached, a refused command line, two screens
# and no choice, an update of several), each report parses and names every controller with its
# port, ids, serial, the tool, station, unit, start, duration, outcome and reason.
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
fi

exit $status
