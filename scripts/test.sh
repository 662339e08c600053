#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the sound tests against a private
# PulseAudio null sink, the window tests offscreen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVARNEL_TESTS=ON -DVARNEL_BENCH=ON
build=${VARNEL_BUILD_DIR:-$root/build}
cd "$build"
QT_QPA_PLATFORM=offscreen "$root/scripts/with-sound-server.sh" ctest --output-on-failure -j 2
