#!/usr/bin/env bash
# The unattended beacon's cost while it plays: a 10 s cycle at 22050 Hz with eight slots,
# played cycle after cycle against a private sound server, with the beacon's CPU time, CPU
# share of one core, resident memory and open descriptors printed once per cycle. Memory and
# descriptors should stay flat; the CPU share should stay well under 1 %.
#   bench/run-beacon-bench.sh [BUILD_DIR [CYCLES]]
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
cycles=${2:-8}
build=$(cd "$build" && pwd)
cli=$build/src/cli/varnel-cli
built varnel-cli "$cli"
if [ -z "${PULSE_SERVER:-}" ]; then
  exec "$root/scripts/with-sound-server.sh" "$0" "$build" "$cycles"
fi

work=$(mktemp -d)
beacon=""
cleanup() {
  [ -n "$beacon" ] && kill "$beacon" 2> /dev/null && wait "$beacon" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cycle=10  # seconds
{
  for n in 1 2 3 4 5 6 7 8; do
    printf 'S%d TRUE\r\nM%d E\r\nD%d 2\r\nA%d %d\r\n' "$n" "$n" "$n" "$n" $((n == 1 ? 0 : 20))
  done
  printf 'CY %d\r\nSR 22050\r\nID TEST\r\nSP 25\r\n' "$cycle"
} > "$work/Varnel.set"

cd "$work"
"$cli" beacon --frame 0 --duration $((cycles * cycle / 60 + 1)) --quiet 2> beacon.log &
beacon=$!
ticks=$(getconf CLK_TCK)
# utime + stime of the process, all threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$beacon/stat"; }
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$beacon/status"; }
fds() { ls "/proc/$beacon/fd" | wc -l; }

# The first cycle starts once the file is made: wait for the wave file's player to run.
sleep 2
printf '%6s %10s %9s %9s %5s\n' cycle "cpu (s)" "cpu (%)" "rss (kB)" fds
last_cpu=$(cpu_ticks)
last_time=$(date +%s.%N)
for i in $(seq 1 "$cycles"); do
  sleep "$cycle"
  kill -0 "$beacon" 2> /dev/null || break
  cpu=$(cpu_ticks)
  now=$(date +%s.%N)
  awk -v i="$i" -v cpu="$cpu" -v last="$last_cpu" -v t="$ticks" -v now="$now" -v then="$last_time" \
      -v rss="$(rss_kb)" -v fds="$(fds)" 'BEGIN {
    printf "%6d %10.2f %9.3f %9d %5d\n", i, cpu / t, 100 * (cpu - last) / t / (now - then), rss, fds
  }'
  last_cpu=$cpu
  last_time=$now
done
kill -TERM "$beacon"
wait "$beacon" || true
beacon=""
echo "beacon log:"
cat beacon.log
