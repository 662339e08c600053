#!/usr/bin/env bash
# Installs the Debian packages Varnel builds and tests with; does nothing when all are there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libasound2-dev libasound2-plugins nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  libhamlib-dev libhamlib-utils libfftw3-dev libcairo2-dev
  pulseaudio pulseaudio-utils alsa-utils sox
  xvfb xdotool fonts-dejavu-core
)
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
