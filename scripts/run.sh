#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varnel from the current directory: it keeps its
# Varnel.set and Varnel.wav there, or in ~/.local/share/varnel when started from home (README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF
build=${VARNEL_BUILD_DIR:-$root/build}
if [ -x "$build/src/ui/varnel" ]; then
  exec "$build/src/ui/varnel"
fi
echo "The window is not built yet; the command-line companion is:" >&2
exec "$build/src/cli/varnel-cli" --help
