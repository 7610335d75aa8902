#!/usr/bin/env bash
# Checks the Debian package that `make package` built, on this machine: lintian, at its default
# severities, prints nothing about it; made again from the same build it is the same byte for
# byte, dated with its commit's time (check_reproducible.sh); its control fields carry the
# project's version and the libraries dpkg-shlibdeps found; it installs with dpkg; both programs
# answer --version and --help from /usr/bin without a display; every file lands where udev, the
# desktop, software centres, man and dpkg look for it, owned by root with the permissions lintian
# expects; appstreamcli finds nothing wrong with the installed metainfo; the copyright file is
# machine-readable and names the licence of every file of the source tree; and removing the
# package takes every file away again.
#
# It compiles nothing. Installing a package needs root, so as anyone else it says that it skips
# and exits 0. It refuses to run where the package, or a file of it, is already installed,
# since it removes the package at the end.
#
# Usage: check_debian_package.sh BUILD_DIR
set -euo pipefail

build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
package=irtouch-tools

if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: installing $package needs root, and this is uid $(id -u)"
  exit 0
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/${package}_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "$deb does not exist: run make package first" >&2
  exit 1
fi

# Every regular file the package holds, with the mode it must have once installed.
expected_files() {
  cat <<EOF
0755 /usr/bin/irtouch-uhid
0755 /usr/bin/kestrune
0755 /usr/bin/orvanta
0644 /usr/lib/udev/rules.d/60-irtouch-controllers.rules
0644 /usr/share/applications/kestrune.desktop
0644 /usr/share/applications/orvanta.desktop
0644 /usr/share/doc/irtouch-tools/changelog.gz
0644 /usr/share/doc/irtouch-tools/copyright
0644 /usr/share/doc/irtouch-tools/report-format.md
0644 /usr/share/icons/hicolor/scalable/apps/kestrune.svg
0644 /usr/share/icons/hicolor/scalable/apps/orvanta.svg
0644 /usr/share/man/man1/irtouch-uhid.1.gz
0644 /usr/share/man/man1/kestrune.1.gz
0644 /usr/share/man/man1/orvanta.1.gz
0644 /usr/share/metainfo/example.irtouch.kestrune.metainfo.xml
0644 /usr/share/metainfo/example.irtouch.orvanta.metainfo.xml
EOF
}

package_state() {
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed
}

if [ "$(package_state)" != not-installed ]; then
  echo "$package is already on this machine ($(package_state)); this test would remove it." >&2
  echo "Remove it first: dpkg --purge $package" >&2
  exit 1
fi
while read -r _ path; do
  if [ -e "$path" ]; then
    echo "$path already exists (make install PREFIX=/usr?); installing $package would replace" \
      "it and removing it would delete it" >&2
    exit 1
  fi
done < <(expected_files)

work=$(mktemp -d)
cleanup() {
  # A failed check must not leave the package on the machine.
  if [ "$(package_state)" != not-installed ]; then
    dpkg --purge "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

echo "== lintian $(basename "$deb")"
# The package carries no lintian overrides, and lintian at its default severities (errors and
# warnings) must print nothing at all about it. --display-info adds the tags of severity info,
# which the default leaves out; they are shown here for information and fail nothing. Among them
# are spelling-error-in-binary for "Deivce" (both programs) and "outputing" (orvanta): the
# programs show those texts exactly as users and support staff know them, misspellings included.
# Its advice not to run as root, which this test must, is the one line it may write to standard
# error.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>"$work/lintian-errors" ||
  lintian_status=$?
cat "$work/lintian"
grep -vx 'running with root privileges is not recommended!' "$work/lintian-errors" \
  >"$work/lintian-stderr" || true
if [ -s "$work/lintian-stderr" ]; then
  cat "$work/lintian-stderr" >&2
  fail "lintian wrote the lines above to standard error"
fi
grep -v '^I: ' "$work/lintian" >"$work/lintian-default" || true
if [ -s "$work/lintian-default" ]; then
  fail "lintian at its default severities prints:"
  cat "$work/lintian-default" >&2
fi
[ $lintian_status -eq 0 ] || fail "lintian exited with status $lintian_status"

echo "== made again"
start=$SECONDS
"$source/tests/packaging/check_reproducible.sh" "$build" "$deb" ||
  fail "the package is not reproducible"
echo "(the package made again and compared in $((SECONDS - start)) s)"

echo "== control fields"
field() {
  dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = "$package" ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
depends=$(field Depends)
echo "Depends: $depends"
# What the programs link, as dpkg-shlibdeps names it; an empty or hand-written list lacks some.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libudev1; do
  [[ ", $depends" == *", $library "* ]] || fail "Depends does not name $library"
done
for script in postinst postrm; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 || fail "the package has no $script"
done

echo "== dpkg -i"
if ! dpkg -i "$deb"; then
  fail "dpkg -i failed"
  exit 1
fi
[ "$(package_state)" = installed ] || fail "after dpkg -i the package is $(package_state)"

echo "== the programs"
# Run outside the source and build trees and without a display, as over a remote shell.
run() {  # program, option: leaves the output in $work/out, fails unless the exit status is 0
  local exit_status=0
  (cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$1" "$2") \
    >"$work/out" 2>&1 || exit_status=$?
  if [ $exit_status -ne 0 ]; then
    fail "$1 $2 exited with status $exit_status:"
    cat "$work/out" >&2
  fi
}
for program in orvanta kestrune irtouch-uhid; do
  run $program --version
  echo "$program --version: $(cat "$work/out")"
  [ "$(cat "$work/out")" = "$program $version" ] ||
    fail "$program --version printed \"$(cat "$work/out")\", not \"$program $version\""
  run $program --help
  echo "$program --help: $(head -n 1 "$work/out")"
  [[ $(head -n 1 "$work/out") == "usage: $program "* ]] || fail "$program --help shows no usage"
done

echo "== the files"
dpkg -L "$package" | while read -r path; do
  if [ -f "$path" ]; then echo "$path"; fi
done | sort >"$work/listed"
expected_files | cut -d' ' -f2 | sort >"$work/expected"
if ! cmp -s "$work/listed" "$work/expected"; then
  fail "the package's files are not the expected ones (< installed, > expected):"
  diff "$work/listed" "$work/expected" >&2 || true
fi
while read -r mode path; do
  [ -f "$path" ] || { fail "$path is missing"; continue; }
  actual=$(stat -c '%a %U:%G' "$path")
  [ "$actual" = "${mode#0} root:root" ] || fail "$path is $actual, not ${mode#0} root:root"
done < <(expected_files)

cmp -s /usr/lib/udev/rules.d/60-irtouch-controllers.rules \
  "$source/packaging/udev/60-irtouch-controllers.rules" ||
  fail "the installed udev rule differs from packaging/udev/60-irtouch-controllers.rules"
for program in orvanta kestrune irtouch-uhid; do
  # The debugging information of the RelWithDebInfo build stays out of the package.
  [[ $(file -L "/usr/bin/$program") == *", stripped"* ]] || fail "/usr/bin/$program is not stripped"
  # irtouch-uhid is a command-line program without a menu entry.
  [ "$program" = irtouch-uhid ] || grep -qx "Exec=$program" "/usr/share/applications/$program.desktop" ||
    fail "the desktop entry does not start $program"
  [ "$(man -w "$program" 2>/dev/null)" = "/usr/share/man/man1/$program.1.gz" ] ||
    fail "man does not find /usr/share/man/man1/$program.1.gz for $program"
  gzip -dc "/usr/share/man/man1/$program.1.gz" | cmp -s - "$source/packaging/man/$program.1" ||
    fail "/usr/share/man/man1/$program.1.gz does not hold packaging/man/$program.1"
done
gzip -dc /usr/share/doc/irtouch-tools/changelog.gz |
  cmp -s - "$source/packaging/debian/changelog" ||
  fail "the installed change log does not hold packaging/debian/changelog"

echo "== copyright"
# The project's licence is in the copyright file, where Debian keeps a package's licences; a
# LICENSE or COPYING of its own under /usr/share/doc would be one more (lintian tags it
# extra-license-file).
cmp -s /usr/share/doc/irtouch-tools/copyright "$source/packaging/debian/copyright" ||
  fail "the installed copyright file differs from packaging/debian/copyright"
"$source/tests/packaging/check_copyright.py" /usr/share/doc/irtouch-tools/copyright "$source" ||
  fail "the copyright file does not name the licence of every file"

echo "== appstream"
for program in orvanta kestrune; do
  metainfo=/usr/share/metainfo/example.irtouch.$program.metainfo.xml
  # One file a run: appstreamcli 0.16 given several repeats the first one's findings for the
  # others. --strict fails on every finding but pedantic ones, infos too. The one finding made
  # pedantic here says that the validator does not know the ids' first part, "example", as a
  # top-level domain: it is the project's contact domain, irtouch.example, reversed.
  echo "appstreamcli validate $metainfo:"
  appstreamcli validate --no-net --pedantic --strict --override=cid-maybe-not-rdns=pedantic \
    "$metainfo" || fail "appstreamcli validate finds $metainfo wanting"
done

echo "== dpkg -r"
dpkg -r "$package" || fail "dpkg -r failed"
# A package with a postrm stays known to dpkg until it is purged, so that its postrm can be
# called for the purge; it has no configuration files for that state to keep.
case "$(package_state)" in
  config-files | not-installed) ;;
  *) fail "after dpkg -r the package is $(package_state)" ;;
esac
while read -r _ path; do
  [ ! -e "$path" ] || fail "$path is still there after dpkg -r"
done < <(expected_files)
[ ! -e /usr/share/doc/irtouch-tools ] || fail "/usr/share/doc/irtouch-tools is still there"
dpkg --purge "$package" >/dev/null || fail "dpkg --purge failed"
[ "$(package_state)" = not-installed ] || fail "after dpkg --purge the package is $(package_state)"

if [ $status -eq 0 ]; then
  echo "package test passed: lintian prints nothing about $(basename "$deb"), it is made again" \
    "byte for byte, installs, runs and removes cleanly"
fi
exit $status
