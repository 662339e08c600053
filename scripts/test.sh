#!/usr/bin/env bash
# Installs what is missing (the tests' tools too), builds everything, and runs every test (the
# sound tests against a private PulseAudio null sink, the window tests offscreen).
# A tree made here is compiled as the Debian package is (dpkg-buildflags) with warnings as
# errors, so CI's fresh clone fails on any warning the package build would show. A tree that
# run.sh made keeps its flags, so that its objects are not compiled a second time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
build=${VARNEL_BUILD_DIR:-$root/build}
options=(-DVARNEL_TESTS=ON -DVARNEL_BENCH=ON)
if [ ! -f "$build/CMakeCache.txt" ]; then
  options+=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -Werror")
fi
"$root/scripts/build.sh" "${options[@]}"
cd "$build"
QT_QPA_PLATFORM=offscreen "$root/scripts/with-sound-server.sh" ctest --output-on-failure -j 2
