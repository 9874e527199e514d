#!/bin/sh
# Runs one Windows test program under Wine for ctest:
#   wine-run.sh WINE PROGRAM [ARGUMENT...]
# Now and then, under a heavy load, Wine ends a program's start with a
# failure before the program has run at all: no byte on either stream. A
# GoogleTest program always writes something once it runs, so such a start
# is tried again (twice at most, said on standard error); a program that
# fails having written anything, or fails so every time, fails the test.
set -u
wine=$1
shift
out=$(mktemp) || exit 1
err=$(mktemp) || { rm -f "$out"; exit 1; }
trap 'rm -f "$out" "$err"' EXIT
try=1
while :; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -ge 3 ]; then break; fi
  echo "wine-run: Wine ended with status $status before $1 wrote anything; starting it again" >&2
  try=$((try + 1))
done
cat "$out"
cat "$err" >&2
exit "$status"
