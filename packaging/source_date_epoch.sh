#!/usr/bin/env bash
# Prints the time the Debian package's files are dated with, in seconds since 1970: the time of
# the last commit of the source tree, or, where the tree is no git clone (an unpacked archive) or
# git is missing, the time of the newest entry of packaging/debian/changelog, as dpkg-buildpackage
# dates a package. The same commit thus always gives the same dates, whenever it is packaged.
#
# Usage: source_date_epoch.sh [SOURCE_DIR]   (default: the tree this script is in)
set -euo pipefail

source=$(cd "${1:-$(dirname "$0")/..}" && pwd -P)

# Only the tree's own repository counts: an archive unpacked inside some other clone is no clone.
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null || true)
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$source" ] &&
  epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  echo "$epoch"
else
  dpkg-parsechangelog -l "$source/packaging/debian/changelog" -S Timestamp
fi
