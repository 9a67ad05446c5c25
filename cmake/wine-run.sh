#!/bin/sh
# Runs a Windows program of the build under Wine, as CTest's emulator. Where
# Wine fails to start the program at all (a failing status, nothing on
# standard output, and on the error stream Wine's own words alone), it is
# started once more, and that is said on the error stream and, where
# HOLVANE_WINE_LOG names a file, added to it: CI prints that file. A
# program that started and failed is never run again.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && ! grep -qv '^wine' "$err"; then
  said="wine-run: Wine did not start $1 (status $status: $(tr '\n' ' ' <"$err" | cut -c1-200)); started once more"
  echo "$said" >&2
  [ -n "${HOLVANE_WINE_LOG:-}" ] && echo "$said" >>"$HOLVANE_WINE_LOG"
  wine "$@" >"$out" 2>"$err"
  status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
