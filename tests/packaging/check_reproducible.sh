#!/usr/bin/env bash
# Checks that the Debian package `make package` made is the one its commit always gives:
#  - every member of it, of its control and data archives, and every gzip header in it, carries
#    the commit's time (packaging/source_date_epoch.sh) or none, and root as owner
#    (check_deb_dates.py);
#  - made again from the same build, byte for byte the same package comes out, although the
#    build's files that go into it (the programs, the compressed manual pages and change log)
#    have just been touched, and CPack runs later, into another folder, under another umask,
#    time zone and locale: a time stamp, a mode, a path or an order that leaks in shows here.
# Needs no root. Takes about as long as CPack does (some seconds).
#
# Usage: check_reproducible.sh BUILD_DIR DEB
set -euo pipefail

build=$(cd "$1" && pwd) deb=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
here=$(dirname "$0")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

epoch=$("$source/packaging/source_date_epoch.sh")
echo "the package is to be dated $(date -u -d "@$epoch" '+%F %T') UTC ($epoch), its commit's time"
"$here/check_deb_dates.py" "$deb" "$epoch" ||
  fail "$(basename "$deb") carries the times or owners above (made without" \
    "packaging/make_deb.sh, or a file compressed without gzip -n?)"

# The build's files that the package is made from, as its install rules name them.
mapfile -t inputs < <(grep -o "\"$build/[^\"]*\"" "$build/packaging/cmake_install.cmake" |
  tr -d '"' | sort -u)
[ ${#inputs[@]} -gt 0 ] ||
  fail "no file of $build is installed by $build/packaging/cmake_install.cmake"
touch "${inputs[@]}"

(
  umask 077
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  "$source/packaging/make_deb.sh" "$build" "$work/again"
) >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "making the package again failed"
}
again=$work/again/$(basename "$deb")
if [ ! -f "$again" ]; then
  fail "making the package again gave no $(basename "$deb"):"
  cat "$work/cpack.log" >&2
elif cmp -s "$deb" "$again"; then
  echo "made again, $(basename "$deb") is the same, byte for byte"
else
  fail "made again, $(basename "$deb") differs (< first, > again):"
  listing() {  # deb: its members and those of its archives, with modes, owners and times
    (cd "$1" && ar x "$2" && TZ=UTC ar tv "$2" && for archive in control.tar.* data.tar.*; do
      echo "$archive:" && TZ=UTC tar -tv --full-time -f "$archive"
    done)
  }
  mkdir "$work/first" "$work/second"
  diff <(listing "$work/first" "$(realpath "$deb")") <(listing "$work/second" "$again") |
    head -n 80 >&2 || true
  echo "(where the listings agree, the contents differ: diffoscope shows where)" >&2
fi
exit $status
