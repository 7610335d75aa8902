#!/usr/bin/env bash
# Checks the udev rule file that opens the controllers to the user at the seat: every rule line is
# well-formed, matches hidraw nodes, adds the uaccess tag and names one vendor id, and at most one
# product id, as sysfs writes them. Which ids they are is the programs' business: udev_rule_test
# holds them against the programs' own tables.
#
# Usage: check_udev_rules.sh RULES_FILE
set -euo pipefail

rules=$1

status=0
fail() {
  echo "$rules: $*" >&2
  status=1
}

# udev's own syntax: KEY, an optional {attribute}, an operator, a double-quoted value; pairs are
# separated by a comma and one space.
pair='([A-Z]+)(\{[A-Za-z0-9_]+\})?(==|!=|\+=|-=|:=|=)"[^"]*"'
line_syntax="^${pair}(, ${pair})*\$"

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
  # sysfs writes the ids as four lower-case hex digits and udev compares case for case.
  [[ $line =~ ATTRS\{idVendor\}==\"[0-9a-f]{4}\" ]] ||
    fail "line $number does not match a vendor id as sysfs writes it"
  if [[ $line == *'idProduct'* && ! $line =~ ATTRS\{idProduct\}==\"[0-9a-f]{4}\" ]]; then
    fail "line $number does not match a product id as sysfs writes it"
  fi
done <"$rules"
exit $status
