#!/usr/bin/env bash
# Builds Varnel in ./build (or $VARNEL_BUILD_DIR), the one tree that run.sh and test.sh share.
#   build.sh [-DNAME=VALUE...] [TARGET...]
# The options configure the tree: a new tree with them, a tree already there with them changed
# and its other choices kept, so that its objects stay built. The targets are built, or every
# target when none is named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNEL_BUILD_DIR:-$root/build}
options=() targets=()
for argument in "$@"; do
  case "$argument" in
    -D*) options+=("$argument") ;;
    *) targets+=(--target "$argument") ;;
  esac
done
if [ ! -f "$build/CMakeCache.txt" ] || [ ${#options[@]} -gt 0 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" > /dev/null
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
