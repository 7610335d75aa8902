#!/usr/bin/env bash
# Installs the desktop integration of a configured build into a temporary prefix and checks that
# each file lands where udev, the desktop, software centres and man look for it, unchanged, that
# the desktop entry names a program and an icon that exist under those names, and that the
# AppStream metainfo launches that desktop entry.
#
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail

cmake=$1 build=$2 source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

# Only the integration component: the programs need not have been built for this.
"$cmake" --install "$build" --prefix "$prefix" --component integration >/dev/null

status=0
fail() {
  echo "$*" >&2
  status=1
}

check() {  # installed path under the prefix, source path under packaging/
  if [ ! -f "$prefix/$1" ]; then
    fail "$1 was not installed"
  elif ! cmp -s "$prefix/$1" "$source/packaging/$2"; then
    fail "$1 differs from packaging/$2"
  fi
}
check lib/udev/rules.d/60-irtouch-controllers.rules udev/60-irtouch-controllers.rules
for program in orvanta kestrune; do
  check share/applications/$program.desktop desktop/$program.desktop
  check share/icons/hicolor/scalable/apps/$program.svg icons/$program.svg
  metainfo=example.irtouch.$program.metainfo.xml
  check share/metainfo/$metainfo metainfo/$metainfo
  if [ -f "$prefix/share/metainfo/$metainfo" ]; then
    launched=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
      "$prefix/share/metainfo/$metainfo")
    [ "$launched" = "$program.desktop" ] ||
      fail "share/metainfo/$metainfo launches \"$launched\", not $program.desktop"
  fi

  # The manual page compressed, as Debian keeps manual pages, but with the same text.
  page=share/man/man1/$program.1.gz
  if [ ! -f "$prefix/$page" ]; then
    fail "$page was not installed"
  elif ! gzip -dc "$prefix/$page" | cmp -s - "$source/packaging/man/$program.1"; then
    fail "$page does not hold packaging/man/$program.1"
  fi

  entry=$prefix/share/applications/$program.desktop
  if [ -f "$entry" ]; then
    grep -qx "Exec=$program" "$entry" || fail "the desktop entry does not start $program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
      fail "the desktop entry's icon \"$icon\" was not installed"
  fi
done

# irtouch-uhid has a manual page but no menu entry.
page=share/man/man1/irtouch-uhid.1.gz
if [ ! -f "$prefix/$page" ]; then
  fail "$page was not installed"
elif ! gzip -dc "$prefix/$page" | cmp -s - "$source/packaging/man/irtouch-uhid.1"; then
  fail "$page does not hold packaging/man/irtouch-uhid.1"
fi

if [ $status -ne 0 ]; then
  echo "installed:" >&2
  (cd "$prefix" && find . -type f | sort) >&2
fi
exit $status
