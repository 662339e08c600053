#!/usr/bin/env bash
# Installs what building needs, builds Varnel without its tests in build/package with
# Debian's hardening flags, and leaves the Debian package in build/:
#   build/varnel_<version>_<arch>.deb     install it with: sudo apt install ./build/varnel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --build
tree=${VARNEL_PACKAGE_BUILD_DIR:-$root/build/package}
# Every hardening feature Debian knows, bind-now included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" > /dev/null
cmake --build "$tree" -j "$(nproc)"
(cd "$tree" && cpack -G DEB -B "$root/build" > /dev/null)
rm -rf "$root/build/_CPack_Packages"
ls "$root"/build/varnel_*.deb
