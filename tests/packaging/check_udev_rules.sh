#!/usr/bin/env bash
# Checks the udev rule file that opens the controllers to the user at the seat: every rule line is
# well-formed, matches hidraw nodes, adds the uaccess tag and names one vendor id; together they
# name exactly the vendor ids the programs open, so none is forgotten and no foreign device is
# opened up by mistake.
#
# Usage: check_udev_rules.sh RULES_FILE
set -euo pipefail

rules=$1
expected=(1aad 1ff7 8888 05ac 8342 df50 df51 df52 df53 df54 df55 df56 df57 df58 df59)

status=0
fail() {
  echo "$rules: $*" >&2
  status=1
}

# udev's own syntax: KEY, an optional {attribute}, an operator, a double-quoted value; pairs are
# separated by a comma and one space.
pair='([A-Z]+)(\{[A-Za-z0-9_]+\})?(==|!=|\+=|-=|:=|=)"[^"]*"'
line_syntax="^${pair}(, ${pair})*\$"

seen=()
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  case "$line" in
    '' | '#'*) continue ;;
  esac
  if ! [[ $line =~ $line_syntax ]]; then
    fail "line $number is not KEY==\"value\" pairs separated by \", \": $line"
    continue
  fi
  # A match key given an assignment operator, or the tag given a comparison, makes udev drop
  # the whole line with no more than a log message.
  rest=$line
  while [[ $rest =~ $pair ]]; do
    key=${BASH_REMATCH[1]} operator=${BASH_REMATCH[3]}
    case "$key" in
      SUBSYSTEM | SUBSYSTEMS | KERNEL | KERNELS | ACTION | DRIVERS | ATTRS)
        [[ $operator == "==" || $operator == "!=" ]] ||
          fail "line $number: $key compares with == or !=, not $operator" ;;
      TAG)
        [[ $operator == "+=" ]] || fail "line $number: TAG adds with +=, not $operator" ;;
    esac
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  [[ $line == *'SUBSYSTEM=="hidraw"'* ]] || fail "line $number does not match hidraw nodes"
  [[ $line == *'TAG+="uaccess"'* ]] || fail "line $number does not add the uaccess tag"
  # sysfs writes idVendor as four lower-case hex digits and udev compares case for case.
  if [[ $line =~ ATTRS\{idVendor\}==\"([0-9a-f]{4})\" ]]; then
    seen+=("${BASH_REMATCH[1]}")
  else
    fail "line $number does not match a vendor id as sysfs writes it"
  fi
done <"$rules"

for id in "${expected[@]}"; do
  [[ " ${seen[*]} " == *" $id "* ]] || fail "vendor id $id has no rule"
done
for id in "${seen[@]}"; do
  [[ " ${expected[*]} " == *" $id "* ]] || fail "vendor id $id is not one the programs open"
done
exit $status
