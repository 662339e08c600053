#!/usr/bin/env bash
# The transmitter's keying against the sound, with the default lead and tail (200 ms each):
# hamlib's dummy rig behind a rigctld on a loopback port, the private sound server's sink, and
# varnel-keying-watch reading the transmitter every few milliseconds and stamping the sink's
# sound as it comes. For the beacon (keyed for the run, stopped by SIGTERM in a cycle's sound;
# and unkeyed between cycles) and the window under a bare X server (Stop and SIGTERM in a
# cycle's tone) it prints, per keyed period, how long before the first sample the transmitter
# read keyed and how long after the last it read unkeyed; and rigctld's answering time, for a
# read on an open connection and for a whole rigctl run.
#   bench/run-keying-bench.sh [BUILD_DIR [ROUNDS]]
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
rounds=${2:-3}
build=$(cd "$build" && pwd)
cli=$build/src/cli/varnel-cli
window=$build/src/ui/varnel
watch=$build/bench/varnel-keying-watch
built varnel-cli "$cli"
built varnel-keying-watch "$watch"
if [ -z "${PULSE_SERVER:-}" ]; then
  exec "$root/scripts/with-sound-server.sh" "$0" "$build" "$rounds"
fi
# The window's rounds on a bare X server of their own.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$rounds"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# hamlib's dummy rig on a loopback port that is free: a rigctld that cannot listen ends at once.
address=""
for _ in $(seq 1 20); do
  port=$((40000 + RANDOM % 20000))
  rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" > "$work/rigctld.log" 2>&1 &
  rig=$!
  for _ in $(seq 1 100); do
    kill -0 "$rig" 2> /dev/null || break
    rigctl -m 2 -r "127.0.0.1:$port" t > /dev/null 2>&1 && { address=127.0.0.1:$port; break 2; }
    sleep 0.05
  done
  kill "$rig" 2> /dev/null || true
done
[ -n "$address" ] || { echo "rigctld did not start" >&2; exit 1; }
pids+=("$rig")

ms_now() { echo $(($(date +%s%N) / 1000000)); }
# Runs the watch around a command ("$@"): the keyed periods it saw.
watched() {
  "$watch" "$address" beacon > "$work/watch.log" 2>&1 &
  local watcher=$!
  for _ in $(seq 1 100); do grep -q watching "$work/watch.log" 2> /dev/null && break; sleep 0.05; done
  "$@"
  sleep 0.5
  kill -TERM "$watcher"
  wait "$watcher" || true
  grep -v '^watching' "$work/watch.log" | sed 's/^/  /'
}

echo "rigctl, a whole run reading the transmitter (process start, connection, read):"
times=()
for _ in 1 2 3 4 5; do
  began=$(ms_now)
  rigctl -m 2 -r "$address" t > /dev/null
  times+=($(($(ms_now) - began)))
done
echo "  ${times[*]} ms"

# A 10 s cycle: the identification E, and the slot's tone from 4.33 s to the file's end at 5 s.
printf 'S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 100\r\n' > "$work/Varnel.set"
first_start() {  # the first start the beacon's log names, in UTC ms
  local line
  for _ in $(seq 1 200); do
    line=$(grep -o 'first start [0-9-]* [0-9:]*' "$work/beacon.log" 2> /dev/null || true)
    [ -n "$line" ] && { echo $(($(date -u -d "${line#first start } UTC" +%s) * 1000)); return; }
    sleep 0.05
  done
  echo 0
}
sleep_until() { local ms=$(($1 - $(ms_now))); [ $ms -gt 0 ] && sleep "$(awk -v m=$ms 'BEGIN {print m / 1000}')" || true; }

beacon_run() {  # <SIGTERM after the first start, ms> <beacon options...>
  local after=$1
  shift
  (cd "$work" && exec "$cli" beacon --frame 10 --ptt "rigctld:$address" "$@" 2> beacon.log) &
  local beacon=$!
  local first
  first=$(first_start)
  sleep_until $((first + after))
  kill -TERM "$beacon"
  wait "$beacon" || true
}

for round in $(seq 1 "$rounds"); do
  echo "beacon, keyed for the run, SIGTERM in the second cycle's tone (round $round):"
  watched beacon_run 14600
  echo "beacon, unkeyed between cycles, SIGTERM in the third cycle's tone (round $round):"
  watched beacon_run 24600 --ptt-per-cycle
done

if [ ! -x "$window" ] || [ -z "${DISPLAY:-}" ] || ! command -v xdotool > /dev/null; then
  echo "window: skipped (no varnel, no X server or no xdotool)"
  exit 0
fi
export QT_QPA_PLATFORM=xcb

# A one-minute cycle: the identification E, and the slot's T (a 3 s tone) from 4.3 s on.
window_run() {  # stop | term
  mkdir -p "$work/window"
  printf 'S1 TRUE\r\nM1 T\r\nD1 1\r\nCY 60\r\nSR 11025\r\nID E\r\nLV 100\r\nPT rigctld:%s\r\n' \
    "$address" > "$work/window/Varnel.set"
  (cd "$work/window" && exec "$window" > varnel.log 2>&1) &
  local varnel=$!
  pids+=("$varnel")
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --name '^Varnel v1.00$' 2> /dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "  no window"; kill "$varnel"; return; }
  sleep 0.5
  xdotool mousemove --window "$id" 298 309 click 1  # Create
  for _ in $(seq 1 50); do [ -f "$work/window/Varnel.wav" ] && break; sleep 0.1; done
  sleep 0.5
  xdotool mousemove --window "$id" 213 309 click 1  # Start
  sleep 6.5  # in the tone, whatever the device took to start
  if [ "$1" = stop ]; then
    xdotool mousemove --window "$id" 213 309 click 1  # Stop
    sleep 1
    xdotool windowclose "$id" 2> /dev/null || true
  else
    kill -TERM "$varnel"
  fi
  wait "$varnel" || true
}

for round in $(seq 1 "$rounds"); do
  echo "window, Stop in the tone (round $round):"
  watched window_run stop
  echo "window, SIGTERM in the tone (round $round):"
  watched window_run term
done
