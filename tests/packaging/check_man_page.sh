#!/usr/bin/env bash
# Checks a program's manual page against the program itself: groff formats the page without a
# warning, it has the sections a manual page is expected to have, and it documents every option
# that the program's --help lists and every key of --simulate that --help names. An option added
# to the program and forgotten in its page fails here.
#
# Usage: check_man_page.sh PROGRAM MAN_PAGE
set -euo pipefail

program=$1 page=$2
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
fail() {
  echo "$page: $*" >&2
  status=1
}

# Plain text, one paragraph a line as far as possible and without hyphenation, so that an option
# or a key is never split across two lines.
if ! groff -man -Tascii -ww -rLL=1000n -rHY=0 -P-cbou "$page" >"$work/text" 2>"$work/warnings"; then
  fail "groff cannot format it"
fi
if [ -s "$work/warnings" ]; then
  fail "groff warns:"
  cat "$work/warnings" >&2
fi

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -qx "$heading" "$work/text" || fail "has no section $heading"
done
# mandb and apropos read the NAME line as "name - summary".
grep -qE "^ +$name - [a-z]" "$work/text" || fail "its NAME line is not \"$name - summary\""

# The text of one section: from its heading to the next heading.
section() {
  awk -v heading="$1" '/^[A-Z]/ { inside = ($0 == heading) } inside' "$work/text"
}
section OPTIONS >"$work/options"

"$program" --help >"$work/help"
options=$(grep -oE '^ +--[a-z-]+' "$work/help" | tr -d ' ' | sort -u)
[ -n "$options" ] || fail "$name --help lists no option"
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$work/options" ||
    fail "does not document $option under OPTIONS"
done

# The synopses of the page are those of --help's usage, so that the two cannot drift apart: each
# synopsis joined onto one line, blanks collapsed; the page may add "NAME --help | --version".
awk -v name="$name" '
  NR == 1 && !/^usage: / { exit }
  /^usage: / { sub(/^usage: /, "") ; line = $0; next }
  /^  --/ || !/^ / { exit }
  { sub(/^ +/, "") }
  $0 ~ "^" name " " { print line; line = $0; next }
  { line = line " " $0 }
  END { if (line != "") print line }
' "$work/help" | tr -s ' ' >"$work/usage"
[ -s "$work/usage" ] || fail "$name --help shows no usage"
section SYNOPSIS | sed -e '1d' -e 's/^ *//' -e '/^$/d' | grep -vx "$name --help | --version" |
  tr -s ' ' >"$work/synopsis"
if ! diff -u "$work/usage" "$work/synopsis" >"$work/synopsis.diff"; then
  fail "its SYNOPSIS differs from $name --help's usage (- the program, + the page):"
  cat "$work/synopsis.diff" >&2
fi

# --help names the keys of --simulate in parentheses: "(vid, pid, variant, ..., fault)".
keys=$(tr '\n' ' ' <"$work/help" | sed -n 's/.*key=value pairs[^(]*(\([^)]*\)).*/\1/p' |
  tr -s ', ' '\n\n')
[ -n "$keys" ] || fail "$name --help names no key of --simulate"
sed -n '/^ *SIMULATION KEYS$/,$p' "$work/options" >"$work/keys"
[ -s "$work/keys" ] || fail "has no subsection SIMULATION KEYS under OPTIONS"
for key in $keys; do
  # Each key is the tag of an entry, at the tags' indentation: alone, with its value, beside
  # another key ("vid, pid"), or followed on the same line by a text that is shorter than the
  # indentation of the texts.
  grep -qE "^ {7}([a-z_]+, )?$key(, [a-z_]+)?(=| |\$)" "$work/keys" ||
    fail "does not document the --simulate key $key under SIMULATION KEYS"
done

exit $status
