#!/usr/bin/env bash
# The virtual-machine test: both programs against the simulated controller run as a real HID
# device (irtouch-uhid on the kernel's /dev/uhid), through the real hidraw backend, inside Debian's
# own kernel under qemu with software emulation (no /dev/kvm, no root needed). The same cases run
# on the host against the simulated bus, and the guest's results must equal those.
#
# Usage: tests/vm/run_vm_test.sh BUILD_DIR [VM_DIR]
#   BUILD_DIR  a build of the default preset (orvanta, kestrune, irtouch-uhid, hidraw-probe)
#   VM_DIR     where the initramfs and the console log are kept (default build/vm)
# The downloaded packages (the kernel and busybox) are kept outside the clone, in
# VM_PACKAGE_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/irtouch/vm-packages), so a fresh clone or a
# `make clean` on a machine that has run the test once fetches nothing.
# VM_DEBUG=1 puts the guest's transcripts on the console log as well.
#
# Prints PASS or FAIL per case and exits non-zero on any failure. The whole console output is
# kept in VM_DIR/console.log.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run_vm_test.sh BUILD_DIR [VM_DIR]}" && pwd)
vm=${2:-$repo/build/vm}
cache=${VM_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/irtouch/vm-packages}
mkdir -p "$vm" "$cache"
vm=$(cd "$vm" && pwd)
cache=$(cd "$cache" && pwd)
here=$repo/tests/vm
started=$(date +%s)

programs=(
  "$build/viewer/app/orvanta" "$build/updater/app/kestrune" "$build/composition/irtouch-uhid"
  "$build/tests/vm/hidraw-probe"
)
for program in "${programs[@]}" "$build/updater/app/kestrune-sample-firmware"; do
  [ -x "$program" ] || { echo "test-vm: $program is missing; build first" >&2; exit 2; }
done
command -v qemu-system-x86_64 >/dev/null ||
  { echo "test-vm: qemu-system-x86_64 is missing (scripts/bootstrap vm installs it)" >&2; exit 2; }

# --- The kernel and busybox: Debian's packages, fetched once, never installed on this host. ---
fetch() {  # fetch PACKAGE: downloads PACKAGE's .deb into the cache unless it is there
  if ! compgen -G "$cache/$1_*.deb" >/dev/null; then
    echo "test-vm: fetching $1"
    # apt warns that it downloads unsandboxed when its own user cannot write the cache: harmless.
    (cd "$cache" && apt-get download -q "$1" 2>&1) | grep -v '^W: Download is performed unsandboxed' || true
    compgen -G "$cache/$1_*.deb" >/dev/null || { echo "test-vm: cannot fetch $1" >&2; exit 2; }
  fi
}
fetch linux-image-amd64
# The metapackage names the versioned image package, which holds the kernel itself.
image_package=$(dpkg-deb -f "$(ls "$cache"/linux-image-amd64_*.deb | head -n1)" Depends |
  tr ',' '\n' | sed -n 's/^ *\(linux-image-[0-9][^ ]*\).*/\1/p' | head -n1)
[ -n "$image_package" ] || { echo "test-vm: linux-image-amd64 names no kernel" >&2; exit 2; }
fetch "$image_package"
fetch busybox-static

kernel_root=$vm/kernel
if [ ! -f "$kernel_root/.unpacked" ]; then
  rm -rf "$kernel_root"
  mkdir -p "$kernel_root"
  # Only the image, its config and the three modules are unpacked, not the whole package.
  dpkg-deb --fsys-tarfile "$(ls "$cache/${image_package}"_*.deb | head -n1)" |
    tar -x -C "$kernel_root" --wildcards './boot/vmlinuz-*' './boot/config-*' \
      '*/kernel/drivers/hid/hid.ko*' '*/kernel/drivers/hid/hid-generic.ko*' \
      '*/kernel/drivers/hid/uhid.ko*'
  # busybox's insmod may not read compressed modules; they are unpacked here instead.
  find "$kernel_root" -name '*.ko.xz' -exec xz -d {} +
  find "$kernel_root" -name '*.ko.zst' -exec zstd -q -d --rm {} +
  dpkg-deb --fsys-tarfile "$(ls "$cache"/busybox-static_*.deb | head -n1)" |
    tar -x -C "$kernel_root" ./bin/busybox
  touch "$kernel_root/.unpacked"
fi
vmlinuz=$(ls "$kernel_root"/boot/vmlinuz-* | head -n1)
for option in CONFIG_HID CONFIG_HIDRAW CONFIG_UHID CONFIG_HID_GENERIC CONFIG_DEVTMPFS; do
  grep -Eq "^$option=[ym]" "$kernel_root"/boot/config-* ||
    { echo "test-vm: the kernel lacks $option" >&2; exit 2; }
done

# --- The firmware file both runs write, and the host's reference run on the simulated bus. ---
firmware=$vm/firmware.rom
if [ ! -f "$firmware" ] || [ "$build/updater/app/kestrune-sample-firmware" -nt "$firmware" ]; then
  "$build/updater/app/kestrune-sample-firmware" "$firmware" >/dev/null
fi
reference=$vm/reference
rm -rf "$reference"
mkdir -p "$reference/work" "$reference/bin"
ln -s "${programs[@]}" "$reference/bin/"
echo "test-vm: the reference run on the simulated bus"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM MODE=sim WORK="$reference/work" \
  BIN="$reference/bin" FIRMWARE="$firmware" sh "$here/cases.sh" >"$reference/results" 2>&1

# --- The initramfs, built again only when something in it has changed. ---
initramfs=$vm/initramfs.cpio.gz
rebuild=0
[ -f "$initramfs" ] || rebuild=1
for input in "${programs[@]}" "$here/guest_init.sh" "$here/cases.sh" "$0" "$firmware" \
  "$kernel_root/.unpacked"; do
  [ "$input" -nt "$initramfs" ] && rebuild=1
done
if [ "$rebuild" -eq 1 ]; then
  echo "test-vm: building the initramfs"
  root=$vm/root
  rm -rf "$root"
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,opt/irtouch/bin,etc/fonts,usr/share/fonts}
  cp "$kernel_root/bin/busybox" "$root/bin/busybox"
  for module in hid hid-generic uhid; do
    cp "$(find "$kernel_root" -name "$module.ko" | head -n1)" "$root/lib/modules/"
  done
  cp "${programs[@]}" "$root/opt/irtouch/bin/"
  cp "$here/cases.sh" "$root/opt/irtouch/cases.sh"
  cp "$firmware" "$root/opt/irtouch/firmware.rom"
  cp "$here/guest_init.sh" "$root/init"
  chmod +x "$root/init"

  # Qt's offscreen platform plugin, for a program that makes a QGuiApplication without a display.
  plugin_dir=$(find /usr/lib -path '*qt6/plugins/platforms' -type d | head -n1)
  plugins=()
  if [ -n "$plugin_dir" ] && [ -f "$plugin_dir/libqoffscreen.so" ]; then
    mkdir -p "$root$plugin_dir"
    cp "$plugin_dir/libqoffscreen.so" "$root$plugin_dir/"
    plugins+=("$plugin_dir/libqoffscreen.so")
  fi
  # Every shared library the programs and the plugin load, at the path the loader looks in, and
  # the loader itself.
  ldd "${programs[@]}" "${plugins[@]}" | awk '/=> \//{print $3} /^\t\//{print $1}' | sort -u |
    while read -r library; do
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    done
  # Text drawn by Qt needs fontconfig's setup and a font.
  for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
    /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf; do
    [ -f "$font" ] && cp "$font" "$root/usr/share/fonts/"
  done
  cat >"$root/etc/fonts/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts</dir><cachedir>/tmp/fontconfig</cachedir></fontconfig>
CONF
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -6) >"$initramfs.new"
  mv "$initramfs.new" "$initramfs"
fi

# --- The run: a host-side time-out ends a guest that hangs. ---
append="console=ttyS0 panic=-1 loglevel=3 rdinit=/init"
[ "${VM_DEBUG:-0}" = 1 ] && append="$append irtouch.debug"
echo "test-vm: booting $(basename "$vmlinuz") under qemu (software emulation)"
console=$vm/console.log
set +e
timeout --kill-after=10 "${VM_TIMEOUT:-900}" qemu-system-x86_64 -accel tcg -m 1G -smp 1 \
  -nographic -no-reboot -nodefaults -serial stdio -display none \
  -kernel "$vmlinuz" -initrd "$initramfs" -append "$append" </dev/null >"$console" 2>&1
qemu_status=$?
set -e
[ "$qemu_status" -eq 0 ] || echo "test-vm: qemu ended with status $qemu_status (124: timed out)"

# --- The verdict, case by case. ---
guest=$vm/guest-results
tr -d '\r' <"$console" | sed -n 's/.*@@VM@@ //p' >"$guest"
failures=0
verdict() {  # verdict CASE OK [WHY]
  if [ "$2" -eq 0 ]; then
    echo "PASS $1"
  else
    echo "FAIL $1: $3"
    failures=$((failures + 1))
  fi
}
grep -q '^BOOTED' "$guest" && verdict boot 0 || verdict boot 1 "the guest did not boot (see $console)"
grep -q '^CHECK boot' "$guest" && verdict modules 1 "$(grep '^CHECK boot' "$guest" | tr '\n' ' ')"

expect_check() {  # expect_check CASE LINE: the guest printed exactly this CHECK line
  if grep -qxF "CHECK $1 $2" "$guest"; then verdict "$1" 0; else
    verdict "$1" 1 "expected 'CHECK $1 $2', got: $(grep "^CHECK $1 " "$guest" | tr '\n' ' ')"
  fi
}
expect_check probe-64 "vid=1AAD pid=000F page=FF00 usage=0001 input=64 output=64"
expect_check probe-32 "vid=1AAD pid=000F page=FF00 usage=0001 input=32 output=32"
# One owner per controller (the guest only).
for line in "owner-viewer listed=yes" "owner-viewer refused-status=1" \
  "owner-viewer holder-named=yes" "owner-viewer refused-at-once=yes" \
  "owner-viewer after-status=0" "owner-viewer exact=yes" "owner-updater second-status=1" \
  "owner-updater holder-named=yes" "owner-updater first-still-writing=yes" \
  "owner-updater first-status=0" "owner-updater again-status=0" "owner-kill rescue-status=0" \
  "owner-updater exact=yes"; do
  expect_check "${line%% *}" "${line#* }"
done
# Stations on a line of units plugged in and pulled out (the guest only): each unit served once,
# logged once with its port and result.
firmware_in_guest=/opt/irtouch/firmware.rom
for line in "line-update operator-A=done" "line-update operator-B=done" \
  "line-update status=1" "line-update lines=6 plugged-in=6" \
  "line-update results-A=ok;ok;ok states=normal;normal;normal" \
  "line-update results-B=failed;failed;ok states=download;absent;normal" \
  "line-update next-B=kestrune --device B --download $firmware_in_guest;replug port B, then kestrune --list;" \
  "line-update exact=yes yes yes yes" "line-update Served 6 units: 4 ok, 2 not" \
  "line-check operator-D=done" "line-check status=1" "line-check lines=3 plugged-in=3" \
  "line-check verdicts-C=pass" "line-check verdicts-D=fail;pass" \
  'line-check failing-D=[{"failures":40,"group":"B","index":450,"lowest":0,"position":50,"reference":0}];[]' \
  "line-check Checked 3 units: 2 passed, 1 failed, 0 without a verdict"; do
  expect_check "${line%% *}" "${line#* }"
done
grep '^INFO ' "$guest" || true

for name in $(sed -n 's/^RESULT \([^ ]*\) status=.*/\1/p' "$reference/results"); do
  expected=$(grep "^RESULT ${name}[ =]" "$reference/results")
  got=$(grep "^RESULT ${name}[ =]" "$guest" || true)
  if [ "$expected" = "$got" ]; then
    verdict "$name (same as on the simulated bus)" 0
  else
    verdict "$name (same as on the simulated bus)" 1 \
      "$(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | head -n 20 | sed 's/^</host:/;s/^>/guest:/')"
  fi
  if grep -q "^CHECK $name uhid-exit=0 nodes-left=0\$" "$guest"; then
    verdict "$name (irtouch-uhid stopped cleanly, devices removed)" 0
  else
    verdict "$name (irtouch-uhid stopped cleanly, devices removed)" 1 \
      "$(grep "^CHECK $name " "$guest" | tr '\n' ' ')"
  fi
done

# What each case must show, beyond being the same both ways.
want() {  # want CASE WHAT PATTERN: the guest's results for CASE hold a line matching PATTERN
  if grep -q "^RESULT $1 $3" "$guest"; then verdict "$1: $2" 0; else verdict "$1: $2" 1 "no '$3'"; fi
}
want stream-checked "50 frames, checked framing" 'status=0$'
want stream-checked "the census line for the uhid device" 'out| USB\\VID_1AAD&PID_000F\\1-1$'
want stream-plain "50 frames, plain framing" 'out| .*plain framing'
want removal "a removal mid-stream stops the worker" 'out| Streaming ended after'
want removal "and the capture fails" 'status=1$'
want check-dead "two dead channels fail the check" 'status=1$'
want check-dead "channel 5 of group A is listed" 'out| A  *5  *5  *100  *0  *0 '
want check-dead "channel 50 of group B is listed" 'out| B  *50  *450  *100  *0  *0 '
want check-dead "and only those two" 'out| FAIL: 2 of 640 channels fail$'
want download "the update succeeds" 'status=0$'
want default "Default succeeds" 'status=0$'
want data-fault "a spoilt reply in the data phase fails the update" 'status=[1-9]'
want data-timeout "a missing reply in the data phase fails the update" 'status=[1-9]'
want device "the viewer reads the controller at the port it is given" \
  'out| USB\\VID_1FF7&PID_0013\\1-2$'
want device "20 frames from it" 'status=0$'
want fleet "one faulty controller of three fails the whole" 'status=1$'
want fleet "the summary names the faulty port" 'summary| 1-2 failed '
want fleet "the others succeed" 'summary| 1-3 ok '
want fleet "the JSON holds a result for each" 'json-results=3$'
want fleet "the first healthy flash is exact" 'dump-1-exact=yes$'
want fleet "the second healthy flash is exact" 'dump-3-exact=yes$'
want station "two screens and no choice give no verdict" 'no-choice-status=2$'
want station "and the report names the second" 'two| "port": "1-2",$'
want station "every screen at once: one fails" 'all-status=1$'
want station "the failing one is named by its port" 'all| "port": "1-2",$'
want station "with its ids" 'all| "vendorId": "1AAD",$'
want station "and the unit" 'all| "unit": "U-1",$'
want station "the JUnit report has a suite each" 'junit-suites=2 errors=0 failures=1$'
want station "the first passes" 'all| "verdict": "pass"$'
# The flash holds the image: the guest's dump equals the reference run's (above), which must
# begin with the firmware file's body, the bytes after its 1024-byte header.
body_length=$(($(stat -c %s "$firmware") - 1024))
if cmp -s -n "$body_length" <(tail -c "+1025" "$firmware") "$reference/work/flash.bin"; then
  verdict "download: the flash dump holds the image" 0
else
  verdict "download: the flash dump holds the image" 1 "the dump differs from the image"
fi

echo "test-vm: $(($(date +%s) - started)) s; console output in $console"
if [ "$failures" -ne 0 ]; then
  echo "test-vm: $failures failed"
  exit 1
fi
echo "test-vm: all passed"
