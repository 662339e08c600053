#!/usr/bin/env bash
# The web page's server under the loads that once hurt it (slow and idle sockets, event
# streams at the exit, the preview asked 50 times a second), against a real varnel-cli beacon
# --web on a private sound server, from bench/web-faults.py. Prints figures; not pass/fail, and
# not run by CTest.
#   bench/run-web-faults.sh [BUILD_DIR [WHAT...]]
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
build=$(cd "$build" && pwd)
cli=$build/src/cli/varnel-cli
built varnel-cli "$cli"
if [ -z "${PULSE_SERVER:-}" ]; then
  exec "$root/scripts/with-sound-server.sh" "$0" "$build" "${@:2}"
fi
"$root/bench/web-faults.py" "$cli" "${@:2}"
