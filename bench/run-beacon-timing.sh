#!/usr/bin/env bash
# Where the unattended beacon's cycles begin against their frame starts: 10 s cycles on 10 s
# frames against a private sound server, each with its planned first sample, the start error the
# beacon logs (the device's own count of when that sample left the card) and the onset recorded
# on the sink. Unkeyed, keyed for the whole run and keyed per cycle through hamlib's dummy rig
# (rigctld on a loopback port, tail 200 ms, with each lead of LEADS in ms, 200 unless told), each
# as RUNS runs of CYCLES cycles, so the runs' first cycles are among them. Both figures should
# stay within a few milliseconds of 0.
#   bench/run-beacon-timing.sh [BUILD_DIR [CYCLES [VARNEL_CLI [RUNS [LEADS]]]]]
#   e.g. bench/run-beacon-timing.sh build 3 build/src/cli/varnel-cli 2 "200 300 2000"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VARNEL_BUILD_DIR:-$root/build}}
cycles=${2:-3}
build=$(cd "$build" && pwd)
cli=${3:-$build/src/cli/varnel-cli}
# The beacons run in folders of their own: the program is named by its full path.
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
runs=${4:-2}
leads=${5:-200}
bench=$build/bench/varnel-beacon-timing
if [ ! -x "$bench" ] || [ ! -x "$build/src/cli/varnel-cli" ]; then
  cmake -S "$root" -B "$build" > /dev/null
  cmake --build "$build" --target varnel-beacon-timing varnel-cli -j "$(nproc)" > /dev/null
fi
if [ -z "${PULSE_SERVER:-}" ]; then
  exec "$root/scripts/with-sound-server.sh" "$0" "$build" "$cycles" "$cli" "$runs" "$leads"
fi

rig=""
work=$(mktemp -d)
cleanup() {
  if [ -n "$rig" ]; then
    kill "$rig" 2> /dev/null || true
    wait "$rig" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# hamlib's dummy rig on a loopback port that is free: a rigctld that cannot listen ends at once.
address=""
if command -v rigctld > /dev/null; then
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
    wait "$rig" 2> /dev/null || true
    rig=""
  done
fi

timing() {  # <title> <beacon option...>
  local title=$1
  shift
  for run in $(seq 1 "$runs"); do
    echo "$title, run $run (its first cycle first):"
    "$bench" "$cycles" "$cli" "$@" | sed 's/^/  /'
  done
}

timing "unkeyed"
if [ -z "$address" ]; then
  echo "keyed: skipped (rigctld did not start or is not installed)"
  exit 0
fi
for lead in $leads; do
  timing "keyed for the run, lead $lead ms" --ptt "rigctld:$address" --ptt-lead "$lead" \
    --ptt-tail 200
  timing "keyed per cycle, lead $lead ms" --ptt "rigctld:$address" --ptt-lead "$lead" \
    --ptt-tail 200 --ptt-per-cycle
done
