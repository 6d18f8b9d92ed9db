#!/usr/bin/env bash
# Runs a command and passes when it ends with the given exit status and its
# output (standard output and error together) has a line matching PATTERN
# (grep -E). The output is shown either way.
#   expect_run.sh STATUS PATTERN -- COMMAND...
set -u
if [ $# -lt 4 ] || [ "$3" != "--" ]; then
  echo "usage: $0 STATUS PATTERN -- COMMAND..." >&2
  exit 2
fi
expected_status=$1 pattern=$2
shift 3
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected_status" ]; then
  echo "expect_run: exit status $status, expected $expected_status" >&2
  exit 1
fi
if ! grep -Eq -- "$pattern" <<<"$(tr -d '\r' <<<"$output")"; then
  echo "expect_run: no line matches: $pattern" >&2
  exit 1
fi
