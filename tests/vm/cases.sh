# shellcheck shell=sh
# The cases of the virtual-machine test, run once inside the guest against irtouch-uhid and the
# real hidraw backend (MODE=uhid) and once on the host against the simulated bus (MODE=sim), each
# with the same controller options. Every line starting with RESULT must come out the same both
# ways; CHECK lines come from the guest only and are held against fixed expectations by
# run_vm_test.sh. Transcripts are compared without their time stamps.
#
# Needs: MODE, BIN (the programs), WORK (an empty scratch folder), FIRMWARE (a firmware file
# whose ids are the download-mode ids of the default controller). POSIX sh: the guest has only
# busybox.

# The longest one program may take; a hang fails its case instead of the whole run.
CASE_TIMEOUT=${CASE_TIMEOUT:-180}

# Waits until the kernel shows `count` hidraw nodes (at least one), for at most 20 s.
wait_for_nodes() {
  tries=0
  while [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -lt "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || return 1
    sleep 0.1
  done
}

# How many controllers OPTIONS describes, for the wait for their nodes.
NODES=1

# run_case NAME OPTIONS PROGRAM ARGS...: runs PROGRAM on the NODES controllers of OPTIONS (the
# text of --simulate) and reports its status, output and transcript.
run_case() {
  name=$1
  options=$2
  program=$3
  shift 3
  trace="$WORK/$name.trace"
  out="$WORK/$name.out"
  if [ "$MODE" = uhid ]; then
    "$BIN/irtouch-uhid" --simulate="$options" >"$WORK/$name.uhid" 2>&1 &
    uhid=$!
    wait_for_nodes "$NODES" || echo "CHECK $name node=missing"
    timeout "$CASE_TIMEOUT" "$BIN/$program" "$@" --trace "$trace" >"$out" 2>&1
    status=$?
    kill -TERM "$uhid"
    wait "$uhid"
    # A stopped irtouch-uhid has removed its devices: no hidraw node is left.
    echo "CHECK $name uhid-exit=$? nodes-left=$(ls /sys/class/hidraw 2>/dev/null | wc -l)"
  else
    timeout "$CASE_TIMEOUT" "$BIN/$program" --simulate="$options" "$@" --trace "$trace" \
      >"$out" 2>&1
    status=$?
  fi
  echo "RESULT $name status=$status"
  # Rates and times left are measured in wall time, so they differ from run to run: the
  # viewer's progress lines are left out, and the updater's bar keeps only its counts.
  grep -v '^frames/s ' "$out" | tr -d '\r' |
    sed 's/  [0-9.]* kB\/s  [0-9]* s left$//' | while IFS= read -r line; do
    printf 'RESULT %s out| %s\n' "$name" "$line"  # not echo: some shells' echo reads \1
  done
  sed 's/^[0-9]* //' "$trace" >"$trace.bare"
  echo "RESULT $name trace=$(md5sum <"$trace.bare" | cut -d' ' -f1) lines=$(wc -l <"$trace.bare")"
}

# The descriptor as the backend reads it back from the kernel, for each report length.
probe_case() {
  name=$1
  options=$2
  "$BIN/irtouch-uhid" --simulate="$options" >"$WORK/$name.uhid" 2>&1 &
  uhid=$!
  wait_for_nodes 1 || echo "CHECK $name node=missing"
  "$BIN/hidraw-probe" | sed 's/^[^ ]* //' | while IFS= read -r line; do
    echo "CHECK $name $line"
  done
  kill -TERM "$uhid"
  wait "$uhid"
}

if [ "$MODE" = uhid ]; then
  probe_case probe-64 "latency_us=1000"
  probe_case probe-32 "reportlen=32"
fi
run_case stream-checked "seed=7" orvanta --frames 50
run_case stream-plain "variant=0,seed=7" orvanta --frames 50
run_case removal "fault=unplug@100" orvanta --frames 50
# The end-of-line check finds two dead channels, one in each group, through the real backend.
run_case check-dead "dead=5+450,seed=7" orvanta --frames 100 --check
run_case download "dump=$WORK/flash.bin" kestrune --download "$FIRMWARE"
echo "RESULT download dump=$(md5sum <"$WORK/flash.bin" | cut -d' ' -f1)"
run_case default "" kestrune --default
# A controller that answers the switch with an error and stays in normal mode: the updater's
# fallback, the forced switch, writes the vendor message through the real node, and the
# controller comes back in download mode. (A spoilt answer from a controller that restarted all
# the same would race the node's removal with the fallback's write, which either way is right.)
run_case forced-switch "fault=refuse@1" kestrune --connect
run_case data-fault "fault=badsum@12" kestrune --download "$FIRMWARE"
# No reply at all: the backend's read time-out on a real node.
run_case data-timeout "fault=noreply@12" kestrune --download "$FIRMWARE"

# Several controllers, each known by its port: the viewer reads the second one, named by its
# port, while the first streams nothing.
NODES=2
run_case device "seed=7;seed=8,vid=0x1FF7,pid=0x13" orvanta --device 1-2 --frames 20
NODES=1

# Three controllers updated at once, the second with a spoilt reply in its data phase. The lines
# of the three interleave as the threads run, so only the summary table (without the seconds),
# the JSON's results and the dumps are compared; each healthy dump must equal the single update's.
fleet_case() {
  options="dump=$WORK/fleet-1.bin;dump=$WORK/fleet-2.bin,fault=badsum@12;dump=$WORK/fleet-3.bin"
  if [ "$MODE" = uhid ]; then
    "$BIN/irtouch-uhid" --simulate="$options" >"$WORK/fleet.uhid" 2>&1 &
    uhid=$!
    wait_for_nodes 3 || echo "CHECK fleet node=missing"
    timeout "$CASE_TIMEOUT" "$BIN/kestrune" --all --download "$FIRMWARE" --json \
      >"$WORK/fleet.json" 2>"$WORK/fleet.err"
    status=$?
    kill -TERM "$uhid"
    wait "$uhid"
    echo "CHECK fleet uhid-exit=$? nodes-left=$(ls /sys/class/hidraw 2>/dev/null | wc -l)"
  else
    timeout "$CASE_TIMEOUT" "$BIN/kestrune" --simulate="$options" --all --download "$FIRMWARE" \
      --json >"$WORK/fleet.json" 2>"$WORK/fleet.err"
    status=$?
  fi
  echo "RESULT fleet status=$status"
  sed -n 's/^\(1-[0-9]*\)  *\([a-z-]*\)  *\([a-z]*\)  *[0-9.]*  \(.*\)$/\1 \2 \3 \4/p' \
    "$WORK/fleet.err" |
    while IFS= read -r line; do
      printf 'RESULT fleet summary| %s\n' "$line"
    done
  echo "RESULT fleet json-results=$(grep -c '"port": ' "$WORK/fleet.json")"
  single=$(md5sum <"$WORK/flash.bin" | cut -d' ' -f1)
  for i in 1 3; do
    dump=$(md5sum <"$WORK/fleet-$i.bin" | cut -d' ' -f1)
    if [ "$dump" = "$single" ]; then same=yes; else same=no; fi
    echo "RESULT fleet dump-$i-exact=$same"
  done
}
fleet_case

# Two screens on one machine, one with a dead channel. Without a choice the check judges neither
# and its report names both; with --all each is judged on its own and the reports name each by
# its port and ids. The guest has no JSON reader: the reports' lines with the keys a station
# files are compared as they stand (one key a line, keys in a fixed order).
station_case() {
  options="signal=flat:200;signal=flat:200,dead=5"
  station="--station vm-line --unit U-1"
  if [ "$MODE" = uhid ]; then
    "$BIN/irtouch-uhid" --simulate="$options" >"$WORK/station.uhid" 2>&1 &
    uhid=$!
    wait_for_nodes 2 || echo "CHECK station node=missing"
    simulate=""
  else
    simulate="--simulate=$options"
  fi
  # shellcheck disable=SC2086
  timeout "$CASE_TIMEOUT" "$BIN/orvanta" $simulate --frames 20 --check --json "$WORK/two.json" \
    $station >"$WORK/two.out" 2>&1
  echo "RESULT station no-choice-status=$?"
  # shellcheck disable=SC2086
  timeout "$CASE_TIMEOUT" "$BIN/orvanta" $simulate --frames 20 --all --check \
    --json "$WORK/all.json" --junit "$WORK/all.xml" $station >"$WORK/all.out" 2>&1
  echo "RESULT station all-status=$?"
  if [ "$MODE" = uhid ]; then
    kill -TERM "$uhid"
    wait "$uhid"
  fi
  for report in two all; do
    grep -E '"(port|vendorId|productId|serial|verdict|station|unit|reason)":' \
      "$WORK/$report.json" | sed 's/^ *//' | while IFS= read -r line; do
      printf 'RESULT station %s| %s\n' "$report" "$line"
    done
  done
  echo "RESULT station junit-suites=$(grep -c '<testsuite ' "$WORK/all.xml")" \
    "errors=$(grep -c '<error ' "$WORK/all.xml") failures=$(grep -c '<failure ' "$WORK/all.xml")"
}
station_case

# One owner per controller, through real hidraw nodes and two real processes (the guest only: on
# the simulated bus every controller lives inside one program). Each program that is turned away
# must be so at once, naming the holder, and must succeed once the holder has gone, however it
# went; every flash must be exact.
now_cs() { cut -d' ' -f1 /proc/uptime | tr -d .; }  # the guest's clock, in hundredths of a second

# Waits until process $1 holds a lock the kernel lists, for at most 30 s.
wait_for_lock() {
  tries=0
  until awk -v pid="$1" '$2 == "FLOCK" && $5 == pid { found = 1 } END { exit !found }' /proc/locks; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || return 1
    sleep 0.1
  done
}

# Waits until file $1 holds a line matching $2, for at most 60 s.
wait_for_line() {
  tries=0
  until grep -q "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || return 1
    sleep 0.1
  done
}

exact() { if [ "$(md5sum <"$1" | cut -d' ' -f1)" = "$(md5sum <"$WORK/flash.bin" | cut -d' ' -f1)" ]; then echo yes; else echo no; fi; }

owner_case() {
  # The viewer streams from the controller; the updater is turned away, naming it, and takes the
  # controller once the viewer has ended.
  "$BIN/irtouch-uhid" --simulate="dump=$WORK/owner-viewer.bin" >"$WORK/owner-viewer.uhid" 2>&1 &
  uhid=$!
  wait_for_nodes 1 || echo "CHECK owner-viewer node=missing"
  "$BIN/orvanta" --frames 1000000 >"$WORK/owner-viewer.out" 2>&1 &
  viewer=$!
  wait_for_lock "$viewer" || echo "CHECK owner-viewer lock=missing"
  "$BIN/kestrune" --list >"$WORK/owner-list.out" 2>&1
  grep -q "touchscreen  in use by orvanta (process $viewer)\$" "$WORK/owner-list.out" &&
    echo "CHECK owner-viewer listed=yes" || echo "CHECK owner-viewer listed=no: $(cat "$WORK/owner-list.out")"
  # What the refused run does besides being refused: start, and count the controllers.
  start=$(now_cs)
  "$BIN/kestrune" --status >/dev/null 2>&1
  baseline=$(($(now_cs) - start))
  start=$(now_cs)
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-refused.out" 2>&1
  status=$?
  took=$(($(now_cs) - start))
  echo "CHECK owner-viewer refused-status=$status"
  grep -qxF "kestrune: the controller at port 1-1 is in use by orvanta (process $viewer): wait for it to finish" \
    "$WORK/owner-refused.out" && echo "CHECK owner-viewer holder-named=yes" ||
    echo "CHECK owner-viewer holder-named=no: $(cat "$WORK/owner-refused.out")"
  # The refusal waits for nothing: it has ended while the holder, which streams without end,
  # still runs. (Its time beside a status's is said, not judged: the guest's clock runs on a
  # shared, emulated processor.)
  echo "INFO owner-viewer refused-in=${took}0ms status-alone=${baseline}0ms"
  kill -0 "$viewer" 2>/dev/null && echo "CHECK owner-viewer refused-at-once=yes" ||
    echo "CHECK owner-viewer refused-at-once=no (the holder had ended)"
  kill -TERM "$viewer"
  wait "$viewer"
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-after.out" 2>&1
  echo "CHECK owner-viewer after-status=$?"
  kill -TERM "$uhid"
  wait "$uhid"
  echo "CHECK owner-viewer exact=$(exact "$WORK/owner-viewer.bin")"

  # One updater writes; a second is turned away while the first is in its data phase, and
  # succeeds after the first has ended. Each write is slow enough to be met half-way.
  "$BIN/irtouch-uhid" --simulate="latency_us=2500,dump=$WORK/owner-updater.bin" \
    >"$WORK/owner-updater.uhid" 2>&1 &
  uhid=$!
  wait_for_nodes 1 || echo "CHECK owner-updater node=missing"
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-first.out" 2>&1 &
  first=$!
  wait_for_line "$WORK/owner-first.out" "in download mode:" || echo "CHECK owner-updater switch=missing"
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-second.out" 2>&1
  echo "CHECK owner-updater second-status=$?"
  grep -qxF "kestrune: the controller at port 1-1 is in use by kestrune (process $first): wait for it to finish" \
    "$WORK/owner-second.out" && echo "CHECK owner-updater holder-named=yes" ||
    echo "CHECK owner-updater holder-named=no: $(cat "$WORK/owner-second.out")"
  kill -0 "$first" 2>/dev/null && echo "CHECK owner-updater first-still-writing=yes" ||
    echo "CHECK owner-updater first-still-writing=no"
  wait "$first"
  echo "CHECK owner-updater first-status=$?"
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-again.out" 2>&1
  echo "CHECK owner-updater again-status=$?"

  # Killed with SIGKILL half-way through its data phase, the holder leaves nothing behind: the
  # next update takes the controller at once and completes the image.
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-killed.out" 2>&1 &
  killed=$!
  wait_for_line "$WORK/owner-killed.out" "in download mode:" || echo "CHECK owner-kill switch=missing"
  sleep 1
  kill -KILL "$killed"
  wait "$killed"
  "$BIN/kestrune" --download "$FIRMWARE" >"$WORK/owner-rescue.out" 2>&1
  echo "CHECK owner-kill rescue-status=$?"
  kill -TERM "$uhid"
  wait "$uhid"
  echo "CHECK owner-updater exact=$(exact "$WORK/owner-updater.bin")"
}
if [ "$MODE" = uhid ]; then
  owner_case
fi

# A production line through real hidraw nodes (the guest only): the stations run until stopped,
# and units come and go at their ports as an operator plugs them in and pulls them out, each unit
# an irtouch-uhid process of its own at the port its `port=` key names. The operator waits on
# lines the station writes (the give-up limits only guard against a hang), and plugs in the next
# unit as soon as the last one is out: the guest runs no udev daemon, so the stations hear of no
# removal, and they tell the next unit from the last by its plugging-in (the kernel names each
# new HID device afresh).

# How many lines of file $1 match $2 (0 while the file is not there).
count_lines() {
  count=$(grep -c "$2" "$1" 2>/dev/null)
  echo "${count:-0}"
}

# Waits until file $1 holds at least $3 lines matching $2, for at most 180 s.
wait_for_lines() {
  tries=0
  while [ "$(count_lines "$1" "$2")" -lt "$3" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1800 ] || return 1
    sleep 0.1
  done
}

# line_operator CASE PORT UNIT...: plugs the units into PORT one after another, each UNIT the
# options of its controller; one written "pull:OPTIONS" is pulled out once the station's output
# shows two progress lines of its write (0 % and 10 %), the others once the station log has their
# line. Needs LINE_OUT (the station's output) and LINE_LOG. Says "CHECK CASE operator-PORT=done",
# or what went wrong.
line_operator() {
  name=$1
  port=$2
  shift 2
  unit=0
  wrong=""
  for options in "$@"; do
    unit=$((unit + 1))
    progress=$(count_lines "$LINE_OUT" "^\[$port\] \[.*packets")
    "$BIN/irtouch-uhid" --simulate="port=$port,${options#pull:}" >"$WORK/$name-$port-$unit.uhid" 2>&1 &
    uhid=$!
    if [ "${options#pull:}" != "$options" ]; then
      wait_for_lines "$LINE_OUT" "^\[$port\] \[.*packets" $((progress + 2)) ||
        wrong="$wrong unit-$unit-progress=missing"
      kill -TERM "$uhid"
      wait "$uhid" || wrong="$wrong unit-$unit-uhid-exit=$?"
      wait_for_lines "$LINE_LOG" "\"port\":\"$port\"" "$unit" || wrong="$wrong unit-$unit-line=missing"
    else
      wait_for_lines "$LINE_LOG" "\"port\":\"$port\"" "$unit" || wrong="$wrong unit-$unit-line=missing"
      kill -TERM "$uhid"
      wait "$uhid" || wrong="$wrong unit-$unit-uhid-exit=$?"
    fi
  done
  echo "CHECK $name operator-$port=${wrong:-done}"
}

# Stops station $1 as Ctrl+C would and says its exit status as "CHECK $2 status=N"; one that has
# not ended 60 s later is killed.
stop_station() {
  kill -INT "$1"
  (sleep 60 && kill -KILL "$1") 2>/dev/null &
  guard=$!
  wait "$1"
  echo "CHECK $2 status=$?"
  kill "$guard" 2>/dev/null
}

# The string value of key $2 on each line of station log $1 whose port is $3, separated by ';'.
# The keys are written in a fixed order, and "port" comes before every key read here.
log_values() {
  sed -n "s/.*\"port\":\"$3\".*\"$2\":\"\([^\"]*\)\".*/\1/p" "$1" | paste -s -d ';' -
}

# kestrune --watch --download: three healthy units at port A one after another; at port B at the
# same time a unit whose write fails, one pulled out in the middle of its write and a healthy
# one. Each unit is served once and logged once with its port and result; the flash of each
# healthy unit holds the image; a failure makes the station's exit status 1.
line_update_case() {
  start=$(now_cs)
  LINE_OUT=$WORK/line-update.out
  LINE_LOG=$WORK/line-update.jsonl
  "$BIN/kestrune" --watch --download "$FIRMWARE" --log "$LINE_LOG" --station vm-line \
    >"$LINE_OUT" 2>&1 &
  station=$!
  wait_for_line "$LINE_OUT" "^Waiting for controllers" || echo "CHECK line-update waiting=missing"
  line_operator line-update A "dump=$WORK/line-A-1.bin" "dump=$WORK/line-A-2.bin" \
    "dump=$WORK/line-A-3.bin" &
  operator_a=$!
  # A reply spoilt in the data phase; then a unit slow enough (20 ms a reply) to be pulled out
  # half-way through its write, however slowly the guest runs.
  line_operator line-update B "fault=badsum@12" "pull:latency_us=20000" "dump=$WORK/line-B-3.bin"
  wait "$operator_a"
  stop_station "$station" line-update
  echo "INFO line-update took=$(($(now_cs) - start))0ms"
  echo "CHECK line-update lines=$(wc -l <"$LINE_LOG") plugged-in=$(count_lines "$LINE_OUT" '^\[[AB]\] unit [0-9]* plugged in: ')"
  for port in A B; do
    echo "CHECK line-update results-$port=$(log_values "$LINE_LOG" result "$port")" \
      "states=$(log_values "$LINE_LOG" state "$port")"
  done
  echo "CHECK line-update next-B=$(log_values "$LINE_LOG" next B)"
  echo "CHECK line-update exact=$(exact "$WORK/line-A-1.bin") $(exact "$WORK/line-A-2.bin")" \
    "$(exact "$WORK/line-A-3.bin") $(exact "$WORK/line-B-3.bin")"
  echo "CHECK line-update $(grep '^Served ' "$LINE_OUT")"
}

# orvanta --watch --check: a healthy unit at port C that stays plugged in throughout, and at
# port D one after the other a unit with a dead channel and a healthy one. Each is checked once,
# its verdict logged with the failing channel.
line_check_case() {
  start=$(now_cs)
  LINE_OUT=$WORK/line-check.out
  LINE_LOG=$WORK/line-check.jsonl
  "$BIN/orvanta" --watch --check --frames 40 --log "$LINE_LOG" --station vm-line \
    >"$LINE_OUT" 2>&1 &
  station=$!
  wait_for_line "$LINE_OUT" "^Waiting for controllers" || echo "CHECK line-check waiting=missing"
  "$BIN/irtouch-uhid" --simulate="port=C,signal=flat:200" >"$WORK/line-check-C.uhid" 2>&1 &
  uhid_c=$!
  wait_for_lines "$LINE_LOG" '"port":"C"' 1 || echo "CHECK line-check C-line=missing"
  line_operator line-check D "signal=flat:200,dead=450" "signal=flat:200"
  stop_station "$station" line-check
  kill -TERM "$uhid_c"
  wait "$uhid_c"
  echo "INFO line-check took=$(($(now_cs) - start))0ms"
  echo "CHECK line-check lines=$(wc -l <"$LINE_LOG") plugged-in=$(count_lines "$LINE_OUT" '^\[[CD]\] unit [0-9]* plugged in: ')"
  for port in C D; do
    echo "CHECK line-check verdicts-$port=$(log_values "$LINE_LOG" verdict "$port")"
  done
  echo "CHECK line-check failing-D=$(sed -n 's/.*"port":"D".*"failingChannels":\(.*\)}$/\1/p' "$LINE_LOG" | paste -s -d ';' -)"
  echo "CHECK line-check $(grep '^Checked ' "$LINE_OUT")"
}

if [ "$MODE" = uhid ]; then
  line_update_case
  line_check_case
fi
