#!/usr/bin/env bash
# Installs the Debian packages Varnel builds, runs and tests with; does nothing when all are
# there. Running never installs a test tool: pulseaudio, for one, would take a PipeWire
# desktop's sound server away.
#   install-deps.sh --build      what building and packaging need (scripts/package.sh)
#   install-deps.sh --run        that and what the window needs at run time (scripts/run.sh)
#   install-deps.sh [--test]     all of the above and the tests' tools (scripts/test.sh)
#   install-deps.sh --list MODE  prints the packages of a mode (build, run, test), one a line
set -euo pipefail
build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libasound2-dev nlohmann-json3-dev
  libhamlib-dev libfftw3-dev libcairo2-dev libcpp-httplib-dev
  dpkg-dev file
)
# What running needs beyond the libraries the build brings: ALSA's bridge to the desktop's
# sound server, and Qt's SVG plugin that draws the window's icon.
run_packages=(
  libasound2-plugins libqt6svg6
)
# wsjtx for its wsprd and wsprcode, the WSPR tests' independent decoder and encoder, and its
# jt9 and fst4sim, the FST4W tests'.
test_packages=(
  libgtest-dev libbenchmark-dev libhamlib-utils python3
  pulseaudio pulseaudio-utils alsa-utils sox
  xvfb xdotool x11-utils fonts-dejavu-core
  desktop-file-utils appstream lintian man-db
  chromium chromium-driver python3-selenium
  wsjtx
)
packages_of() {  # <mode>
  case "$1" in
    build) printf '%s\n' "${build_packages[@]}" ;;
    run) packages_of build; printf '%s\n' "${run_packages[@]}" ;;
    test) packages_of run; printf '%s\n' "${test_packages[@]}" ;;
  esac
}
usage() { echo "usage: install-deps.sh [--build | --run | --test | --list build|run|test]" >&2; exit 2; }
case "${1:---test}" in
  --build) mode=build ;;
  --run) mode=run ;;
  --test) mode=test ;;
  --list)
    case "${2:-}" in build | run | test) packages_of "$2"; exit 0 ;; *) usage ;; esac ;;
  *) usage ;;
esac
mapfile -t packages < <(packages_of "$mode")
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
