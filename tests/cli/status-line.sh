#!/usr/bin/env bash
# varnel-cli beacon on a terminal 60 columns wide (a pseudo-terminal of script(1)): each
# cycle's line is printed above the live status line, as a progress bar leaves finished lines
# above it, and the status line never passes the terminal's width, so redrawing it never leaves
# a wrapped half behind.
#   status-line.sh <varnel-cli>
set -uo pipefail
cli=$(realpath "$1")
command -v script > /dev/null || { echo "SKIP: script is not installed"; exit 77; }
pactl info > /dev/null 2>&1 || { echo "SKIP: no private sound server"; exit 77; }
work=$(mktemp -d /tmp/varnel-status.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; status=1; }
status=0

# Two 10 s cycles, the first at once (no frame); SIGINT after the second has begun.
printf 'S1 TRUE\r\nM1 E\r\nD1 1\r\nCY 10\r\nSR 5512\r\n' > "$work/Varnel.set"
(cd "$work" && timeout -s INT 14 script -qfec "stty cols 60 rows 20; exec '$cli' beacon --frame 0" \
  "$work/typescript" > /dev/null 2>&1)
# What ends in a line feed is a log line; what a carriage return ends (or nothing, at the end)
# is the status line as drawn.
lines=$(perl -0777 -ne 's/\x1b\[K//g; s/\r\n/\n/g; while (/([^\r\n]*)\n/g) { print "$1\n" }' "$work/typescript")
drawn=$(perl -0777 -ne 's/\x1b\[K//g; s/\r\n/\n/g; while (/([^\r\n]+)(?:\r|\z)/g) { print "$1\n" }' \
  "$work/typescript")
for cycle in 1 2; do
  grep -q "cycle $cycle: start error" <<< "$lines" ||
    fail "no line for cycle $cycle on the terminal"
done
grep -q '^cycle [0-9]' <<< "$drawn" || fail "no status line was shown"
wide=$(grep -E '^(cycle [0-9]|waiting for)' <<< "$drawn" | awk 'length > 59')
[ -z "$wide" ] || fail "lines wider than the terminal's 60 columns:"$'\n'"$wide"
[ $status -eq 0 ] && echo "status line: ok" || cat -v "$work/typescript"
exit $status
