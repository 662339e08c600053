#!/usr/bin/env bash
# The grabber preview against the render: a 10-minute frame of an 8-slot 22050 Hz cycle
# previewed and the same samples rendered to a wave file (best of 3 each, the machine may be
# busy), a 10-minute frame of a timetable with a QRSS and a WSPR transmission, and the peak
# memory of previewing one whole cycle of 10 and of 99 minutes, each in a process of its own.
# Prints the figures and the targets.
#   bench/run-preview-bench.sh [BUILD_DIR [WORK_DIR]]
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench=$build/bench/varnel-preview-bench
built varnel-preview-bench "$bench" -DVARNEL_BENCH=ON
work=$(mktemp -d "${2:-$build}/preview-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

figure() { awk -v key="$1" '$1 == key { print $2 }' "$2"; }
render="" preview="" noisy="" first="" last="" both=""
for _ in 1 2 3; do
  "$bench" speed "$work" > "$work/speed.txt"
  render=$(best "$render" "$(figure render_10min_seconds "$work/speed.txt")")
  preview=$(best "$preview" "$(figure preview_10min_seconds "$work/speed.txt")")
  noisy=$(best "$noisy" "$(figure preview_10min_noise_seconds "$work/speed.txt")")
  first=$(best "$first" "$(figure preview_99min_first_frame_seconds "$work/speed.txt")")
  last=$(best "$last" "$(figure preview_99min_minutes_89_to_99_seconds "$work/speed.txt")")
  both=$(best "$both" "$(figure preview_10min_qrss_and_wspr_seconds "$work/speed.txt")")
done
"$bench" memory 10 > "$work/short.txt"
"$bench" memory 99 > "$work/long.txt"

awk -v render="$render" -v preview="$preview" -v noisy="$noisy" -v first="$first" -v last="$last" \
    -v both="$both" \
    -v shortmb="$(figure peak_memory_mb "$work/short.txt")" \
    -v longmb="$(figure peak_memory_mb "$work/long.txt")" \
    -v shorts="$(figure whole_cycle_seconds "$work/short.txt")" \
    -v longs="$(figure whole_cycle_seconds "$work/long.txt")" 'BEGIN {
  printf "best of 3; 8 slots at 22050 Hz, 1000 x 400 pixels\n"
  printf "render, 10-minute cycle to a wave file    %8.3f s\n", render
  printf "preview, the same 10 minutes              %8.3f s   (target: well under %.3f s, render + 1 s)\n", preview, render + 1
  printf "  with noise                              %8.3f s\n", noisy
  printf "preview, minutes 0-10 of a 99-minute cycle %7.3f s\n", first
  printf "preview, minutes 89-99 of it              %8.3f s   (the 89 minutes before are synthesised too)\n", last
  printf "preview, timetable: QRSS :00, WSPR :08    %8.3f s   (a 6-minute cycle and one WSPR transmission)\n", both
  printf "whole 10-minute cycle: %7.3f s, peak memory %6.1f MB\n", shorts, shortmb
  printf "whole 99-minute cycle: %7.3f s, peak memory %6.1f MB   (target: flat)\n", longs, longmb
}'
