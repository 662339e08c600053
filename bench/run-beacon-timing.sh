#!/usr/bin/env bash
# Where the unattended beacon's cycles begin against their frame starts: several 10 s cycles on
# 10 s frames against a private sound server, each with its planned first sample, the start
# error the beacon logs (the device's own count of when that sample left the card) and the
# onset recorded on the sink. Both should stay within a few milliseconds of 0.
#   bench/run-beacon-timing.sh [BUILD_DIR [CYCLES [VARNEL_CLI]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VARNEL_BUILD_DIR:-$root/build}}
cycles=${2:-6}
build=$(cd "$build" && pwd)
cli=${3:-$build/src/cli/varnel-cli}
bench=$build/bench/varnel-beacon-timing
if [ ! -x "$bench" ] || [ ! -x "$build/src/cli/varnel-cli" ]; then
  cmake -S "$root" -B "$build" > /dev/null
  cmake --build "$build" --target varnel-beacon-timing varnel-cli -j "$(nproc)" > /dev/null
fi
if [ -z "${PULSE_SERVER:-}" ]; then
  exec "$root/scripts/with-sound-server.sh" "$0" "$build" "$cycles" "$cli"
fi
"$bench" "$cycles" "$cli"
