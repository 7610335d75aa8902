#!/usr/bin/env bash
# Checks the change log that goes into the Debian package: dpkg reads it without a complaint, it
# is the package's, and its latest entry is for the version the project builds, so that raising
# the version in CMakeLists.txt without saying what changed fails here rather than shipping a
# package whose change log stops at an older version. The newest release of each AppStream
# metainfo file given (the first <release>, as AppStream lists them newest first) is that entry:
# its version, and its date in UTC.
#
# Usage: check_changelog.sh CHANGELOG VERSION [METAINFO...]
set -euo pipefail

changelog=$1 version=$2
shift 2

status=0
fail() {
  echo "$changelog: $*" >&2
  status=1
}

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

# dpkg-parsechangelog warns on stderr about lines it cannot read but still exits 0.
fields=$(dpkg-parsechangelog -l "$changelog" 2>"$warnings") ||
  fail "dpkg-parsechangelog cannot read it"
if [ -s "$warnings" ]; then
  fail "dpkg-parsechangelog warns:"
  cat "$warnings" >&2
fi

field() {
  sed -n "s/^$1: //p" <<<"$fields"
}
[ "$(field Source)" = irtouch-tools ] || fail "is for \"$(field Source)\", not irtouch-tools"
[ "$(field Version)" = "$version" ] ||
  fail "its latest entry is for version $(field Version), the project builds $version"

date=$(date -u -d "$(field Date)" +%F)
for metainfo in "$@"; do
  release=$(grep -o -m 1 '<release [^>]*>' "$metainfo" || true)
  attribute() {
    sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<<"$release"
  }
  [ "$(attribute version) $(attribute date)" = "$(field Version) $date" ] ||
    fail "the newest release of $metainfo is \"${release:-none}\", not version" \
      "$(field Version) of $date"
done
exit $status
