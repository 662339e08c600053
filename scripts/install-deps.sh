#!/usr/bin/env bash
# Installs the Debian packages Varnel builds and tests with; does nothing when all are there.
#   install-deps.sh          what building, testing and packaging need
#   install-deps.sh --build  only what building and packaging need (scripts/package.sh)
set -euo pipefail
build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libasound2-dev nlohmann-json3-dev
  libhamlib-dev libfftw3-dev libcairo2-dev libcpp-httplib-dev
  dpkg-dev file
)
test_packages=(
  libasound2-plugins libgtest-dev libbenchmark-dev libhamlib-utils
  pulseaudio pulseaudio-utils alsa-utils sox
  xvfb xdotool x11-utils fonts-dejavu-core
  desktop-file-utils appstream lintian man-db
  chromium chromium-driver python3-selenium
)
packages=("${build_packages[@]}")
case "${1:-}" in
  --build) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--build]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
