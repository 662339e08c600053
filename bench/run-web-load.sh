#!/usr/bin/env bash
# The web page's server under a steady load: 50 requests a second for 60 s to /status.json on
# loopback, from bench/web-load.py. Prints how many were answered and how long they took; not
# pass/fail, and not run by CTest.
#   bench/run-web-load.sh [BUILD_DIR [URL [TOKEN]]]
# Without a URL it loads tests/web's web_demo_server (built with the tests); with one, a running
# beacon's page (varnel-cli beacon --web), for example http://127.0.0.1:8073/.
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
url=${2:-}
token=${3:-}
if [ -z "$url" ]; then
  demo=$build/tests/web/web_demo_server
  built web_demo_server "$demo" -DVARNEL_TESTS=ON
  out=$(mktemp)
  "$demo" > "$out" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out"' EXIT
  for _ in $(seq 50); do
    url=$(sed -n 's/^url //p' "$out")
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "web_demo_server did not start" >&2; exit 1; }
fi
"$root/bench/web-load.py" "${url%/}" "${RATE:-50}" "${SECONDS_LOADED:-60}" "$token"
