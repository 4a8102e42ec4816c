#!/bin/sh
# Runs a win32 program under Wine, as the build's emulator.
#
# A program's own faults end it with the exception's code as its status (a
# page fault gives 5) and Wine's crash report. Status 139 is something else:
# Wine's own loader process killed by SIGSEGV, which Wine 8 does now and then
# (about one run in a few hundred on a loaded machine) as a program exits,
# after its work is done and its results are printed. Such a run is made once
# more, with the first run's output dropped, so that the answer is the
# program's own.
output=$(mktemp) || exit 1
wine "$@" >"$output"
status=$?
if [ "$status" -eq 139 ]; then
  rm -f "$output"
  echo "wine-run: Wine's own process crashed (SIGSEGV); running the program again" >&2
  exec wine "$@"
fi
cat "$output"
rm -f "$output"
exit "$status"
