#!/usr/bin/env bash
# Installs what building and running need (never the tests' tools), builds the two programs and
# starts the window as the desktop menu does: from the home folder, so that it keeps its
# Varnel.set and Varnel.wav in its own folder, ~/.local/share/varnel (README, "Where the window
# keeps its files").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --run
build=${VARNEL_BUILD_DIR:-$root/build}
if [ -f "$build/CMakeCache.txt" ]; then
  # The tree test.sh made, or an earlier run's: only the programs are brought up to date.
  "$root/scripts/build.sh" varnel varnel-cli
else
  "$root/scripts/build.sh" -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF varnel varnel-cli
fi
data=${XDG_DATA_HOME:-}
[[ $data == /* ]] || data=$HOME/.local/share
echo "Varnel keeps its settings in $data/varnel/Varnel.set"
cd "$HOME"
exec "$build/src/ui/varnel" "$@"
