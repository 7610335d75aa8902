#!/usr/bin/env bash
# The Windows package as a user meets it, under wine: the zip holds both programs and what they
# load; the installer, run silently, puts them in the chosen folder with Start-menu entries and an
# entry in the list of installed programs; the installed programs run from there alone (no
# WINEPATH: every DLL and plugin must be in the folder), a check in the console and the updater's
# window on the X display; the uninstaller takes all of it away again.
#
# It uses a wine prefix of its own (~/.cache/irtouch/wine-package), so that what it installs and
# the wine processes it ends touch no other test.
#
# Usage: check_windows_package.sh PACKAGE_SCRIPT BUILD
set -uo pipefail

package=$1 build=$2
work=$(mktemp -d)
export WINEPREFIX=$HOME/.cache/irtouch/wine-package
export WINEDEBUG=-all
unset WINEPATH
for variable in $(env | sed -n 's/^\(WINEQT_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

"$package" "$build" "$work" >"$work/made" || { echo "FAIL: the package was not made" >&2; exit 1; }
zip=$(grep '\.zip$' "$work/made")
setup=$(grep 'setup\.exe$' "$work/made")
name=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip")
for file in orvanta.exe kestrune.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
  platforms/qwindows.dll README.txt report-format.md licenses/LGPL-3.txt; do
  grep -qx "$name/$file" <<<"$listing" || fail "the zip has no $file"
done

folder='C:\irtouch-tools-test'
installed=$WINEPREFIX/drive_c/irtouch-tools-test
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/irtouch tools"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\irtouch-tools'
rm -rf "$installed"

wine "$setup" /S "/D=$folder" || fail "the installer exited $?"
[ -f "$installed/orvanta.exe" ] && [ -f "$installed/kestrune.exe" ] &&
  [ -f "$installed/platforms/qwindows.dll" ] || fail "the programs are not in $folder"
[ -f "$menu/Orvanta.lnk" ] && [ -f "$menu/Kestrune.lnk" ] || fail "no Start-menu entries"
wine reg query "$key" /v DisplayVersion >"$work/reg" 2>&1 || fail "no entry among installed programs"

cd "$work" || exit 1
wine "$folder\\orvanta.exe" --simulate=latency_us=0,signal=flat:200 --frames 20 --check \
  --json check.json >out 2>&1 || fail "the installed orvanta's check exited $?: $(cat out)"
python3 -c 'import json; assert json.load(open("check.json"))["verdict"] == "pass"' ||
  fail "the installed orvanta's check did not pass"
wine "$folder\\kestrune.exe" --simulate --list >out 2>&1 ||
  fail "the installed kestrune --list exited $?: $(cat out)"
grep -q '1-1' out || fail "the installed kestrune lists no controller: $(cat out)"

# The window: Qt's platform plugin must load from the folder, which Qt says when asked to; the
# program then runs until it is ended.
if [ -n "${DISPLAY:-}" ]; then
  WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 wine "$folder\\kestrune.exe" --simulate >window 2>&1 &
  program=$!
  while kill -0 "$program" 2>/dev/null && ! grep -qi 'qwindows.dll" loaded library' window; do
    sleep 0.2
  done
  grep -i 'qwindows.dll" loaded library' window >/dev/null ||
    fail "the installed kestrune's window did not start: $(tail -5 window)"
  wineserver -k
  wait "$program" 2>/dev/null
else
  fail "no X display: the window cannot be tried (make test-windows gives one)"
fi

# The uninstaller, run in place (_?=) so that it is waited for: it leaves only itself.
wine "$folder\\uninstall.exe" /S "_?=$folder" || fail "the uninstaller exited $?"
left=$(cd "$installed" && find . -type f | grep -v '^./uninstall.exe$')
[ -z "$left" ] || fail "the uninstaller left: $left"
[ ! -e "$menu" ] || fail "the Start-menu entries are still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the installed-programs entry is still there"; fi
rm -rf "$installed"

exit $status
