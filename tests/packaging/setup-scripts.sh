#!/usr/bin/env bash
# The set-up scripts' package lists: every tool the tests run comes from a package that
# `install-deps.sh --test` installs, none of those packages is installed by `--run` (an
# operator's scripts/run.sh), and what --run installs brings no sound server or X server with it
# (pulseaudio would take a PipeWire desktop's sound away).
#   setup-scripts.sh <source folder>
set -uo pipefail
root=$1
command -v dpkg > /dev/null || { echo "SKIP: not a Debian system"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }
mapfile -t run < <("$root/scripts/install-deps.sh" --list run)
mapfile -t test < <("$root/scripts/install-deps.sh" --list test)
[ ${#run[@]} -gt 0 ] && [ ${#test[@]} -gt ${#run[@]} ] || fail "install-deps.sh --list gives no lists"
named() {  # <package> <list...>
  local package=$1
  shift
  printf '%s\n' "$@" | grep -qxF "$package"
}

# The outside programs the tests and benchmarks call, where each is installed.
tools=(rigctld rigctl wsprd wsprcode pulseaudio pactl parec paplay aplay amixer sox Xvfb xvfb-run
  xdotool xprop lintian man desktop-file-validate appstreamcli chromium chromedriver)
for tool in "${tools[@]}"; do
  grep -rqw --exclude-dir=packaging -- "$tool" "$root/tests" "$root/bench" || continue
  package=$(dpkg -S "/usr/bin/$tool" 2> /dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$package" ]; then
    fail "the tests run $tool, which install-deps.sh --test did not install"
    continue
  fi
  named "$package" "${test[@]}" ||
    fail "the tests run $tool of $package, which install-deps.sh --test does not name"
  ! named "$package" "${run[@]}" ||
    fail "install-deps.sh --run installs $package, which only the tests need ($tool)"
done

# What the run list's packages depend on, all the way down (recommendations are not installed).
if deps=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${run[@]}" 2> /dev/null) && [ -n "$deps" ]; then
  for server in pulseaudio pipewire-pulse xvfb xserver-xorg-core; do
    grep -qx -- "$server" <<< "$deps" && fail "install-deps.sh --run brings $server with it"
  done
else
  echo "note: apt-cache knows no packages here; the run list's dependencies were not followed"
fi
[ $status -eq 0 ] && echo "set-up scripts: ok"
exit $status
