#!/bin/busybox sh
# shellcheck shell=dash
# /init of the virtual machine's initramfs: mounts the kernel's file systems, loads the HID core,
# hid-generic (without which no hidraw node appears) and uhid by path (the kernel package ships no
# modules.dep), runs the cases against irtouch-uhid and powers off. Every line meant for the host
# starts with @@VM@@, since the firmware's messages put escape codes on the same console.
/bin/busybox --install -s /bin
export PATH=/bin:/opt/irtouch/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp
mount -t tmpfs tmpfs /tmp
mkdir -p /run/lock  # where the programs lock a controller's port, as on the host

say() { echo "@@VM@@ $*"; }

for module in hid hid-generic uhid; do
  insmod "/lib/modules/$module.ko" || say "CHECK boot insmod-$module=failed"
done
[ -c /dev/uhid ] || say "CHECK boot dev-uhid=missing"
say "BOOTED $(uname -r)"

export HOME=/tmp QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=/etc/fonts/fonts.conf
export MODE=uhid BIN=/opt/irtouch/bin WORK=/tmp/work FIRMWARE=/opt/irtouch/firmware.rom
mkdir -p "$WORK"
sh /opt/irtouch/cases.sh 2>&1 | while IFS= read -r line; do say "$line"; done

# With irtouch.debug on the kernel command line the transcripts follow, for a closer look at a
# case whose transcript differs from the host's, and the stations' output.
if grep -q 'irtouch.debug' /proc/cmdline; then
  for trace in "$WORK"/*.trace.bare; do
    name=$(basename "$trace" .trace.bare)
    while IFS= read -r line; do say "TRACE $name $line"; done <"$trace"
    while IFS= read -r line; do say "UHID $name $line"; done <"$WORK/$name.uhid"
  done
  # The stations' output and logs, which have no transcript.
  for output in "$WORK"/line-*.out "$WORK"/line-*.jsonl; do
    [ -f "$output" ] || continue
    name=$(basename "$output")
    while IFS= read -r line; do say "STATION $name $line"; done <"$output"
  done
fi
say "DONE"
poweroff -f
