#!/usr/bin/env bash
# Renders the heaviest beacon cycle (99 min at 22050 Hz, eight slots keyed most of the time),
# in CW and with all eight slots in FSK-CW, and, on the same disk, times sox making the same
# eight tones for the same length and dd writing the same number of bytes. Prints the figures
# and the ratios.
#   bench/run-render-bench.sh [BUILD_DIR [WORK_DIR]]
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench=$build/bench/varnel-render-bench
built varnel-render-bench "$bench" -DVARNEL_BENCH=ON
work=$(mktemp -d "${2:-$build}/render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
since() { awk -v start="$1" -v end="$(now)" 'BEGIN { print end - start }'; }
figure() { awk -v key="$1" '$1 == key { print $2 }' "$work/render.txt"; }

# The machine may be busy: the render and dd run three times each, in turn, and the best
# time of each counts. sox, which takes minutes, runs once.
render="" synthesis="" fsk_render="" fsk_synthesis="" dd_seconds=""
render_cpu="" synthesis_cpu="" fsk_render_cpu="" fsk_synthesis_cpu=""
for _ in 1 2 3; do
  sync
  "$bench" "$work/render.wav" > "$work/render.txt"
  render=$(best "$render" "$(figure render_seconds)")
  synthesis=$(best "$synthesis" "$(figure synthesis_only_seconds)")
  fsk_render=$(best "$fsk_render" "$(figure fsk_render_seconds)")
  fsk_synthesis=$(best "$fsk_synthesis" "$(figure fsk_synthesis_only_seconds)")
  render_cpu=$(best "$render_cpu" "$(figure render_cpu_seconds)")
  synthesis_cpu=$(best "$synthesis_cpu" "$(figure synthesis_only_cpu_seconds)")
  fsk_render_cpu=$(best "$fsk_render_cpu" "$(figure fsk_render_cpu_seconds)")
  fsk_synthesis_cpu=$(best "$fsk_synthesis_cpu" "$(figure fsk_synthesis_only_cpu_seconds)")
  bytes=$(stat -c %s "$work/render.wav")
  rm -f "$work/render.wav"

  sync
  start=$(now)
  # The wave writer puts its file on the disk before moving it into place; dd does the same.
  dd if=/dev/zero of="$work/dd.bin" bs=1M count="$bytes" iflag=count_bytes conv=fsync status=none
  dd_seconds=$(best "$dd_seconds" "$(since "$start")")
  rm -f "$work/dd.bin"
done
samples=$(figure samples)
peak=$(figure peak_memory_mb)
fsk_peak=$(figure fsk_peak_memory_mb)
read -r -a tones <<< "$(awk '$1 == "tones" { $1 = ""; print }' "$work/render.txt")"

sines=()
for f in "${tones[@]}"; do sines+=(sine "$f"); done
sync
start=$(now)
sox -n -r 22050 -b 16 -c 1 "$work/sox.wav" synth 5940 "${sines[@]}" remix -
sox_seconds=$(since "$start")
sox_samples=$((5940 * 22050))
rm -f "$work/sox.wav"

awk -v samples="$samples" -v render="$render" -v synthesis="$synthesis" -v peak="$peak" \
    -v fskrender="$fsk_render" -v fsksynthesis="$fsk_synthesis" -v fskpeak="$fsk_peak" \
    -v rendercpu="$render_cpu" -v synthesiscpu="$synthesis_cpu" \
    -v fskrendercpu="$fsk_render_cpu" -v fsksynthesiscpu="$fsk_synthesis_cpu" \
    -v bytes="$bytes" -v dd="$dd_seconds" -v sox="$sox_seconds" -v soxsamples="$sox_samples" 'BEGIN {
  printf "best of 3 for the render and dd\n"
  printf "render (99 min, 22050 Hz, 8 slots)  %8.3f s  %12.0f samples/s  %d samples, %d bytes\n", render, samples / render, samples, bytes
  printf "  of which synthesis alone          %8.3f s  %12.0f samples/s\n", synthesis, samples / synthesis
  printf "  peak memory                       %8.1f MB\n", peak
  printf "same cycle, all eight in FSK-CW     %8.3f s  %12.0f samples/s\n", fskrender, samples / fskrender
  printf "  of which synthesis alone          %8.3f s  %12.0f samples/s\n", fsksynthesis, samples / fsksynthesis
  printf "  peak memory (both runs)           %8.1f MB\n", fskpeak
  printf "FSK-CW render / CW render           %8.2f   (target: at most 2)\n", fskrender / render
  printf "FSK-CW synthesis / CW synthesis     %8.2f\n", fsksynthesis / synthesis
  printf "the same in processor time: render %.3f s and %.3f s (%.2f), synthesis %.3f s and %.3f s (%.2f)\n", rendercpu, fskrendercpu, fskrendercpu / rendercpu, synthesiscpu, fsksynthesiscpu, fsksynthesiscpu / synthesiscpu
  printf "sox, same tones and length          %8.3f s  %12.0f samples/s\n", sox, soxsamples / sox
  printf "dd, same bytes, same disk           %8.3f s\n", dd
  printf "sox time / render time              %8.1f   (target: at least 50)\n", sox / render
  printf "render time / dd time               %8.2f   (aim: a small multiple)\n", render / dd
}'
