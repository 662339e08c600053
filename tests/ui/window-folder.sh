#!/usr/bin/env bash
# The real program's choice of folder: started from home (as the desktop menu starts it) it
# keeps its files in the data folder; started from a beacon's own folder it keeps them there.
# The window runs offscreen with no sound card and is closed by SIGTERM, which writes the
# settings file where the window worked.
#   window-folder.sh <varnel binary>
set -uo pipefail
varnel=$(realpath "$1")
work=$(mktemp -d /tmp/varnel-folder.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2> /dev/null; exit 1; }

# No sound card: an empty ALSA configuration and no sound server.
: > "$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf
unset PULSE_SERVER
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
unset XDG_DATA_HOME

# Runs the window in folder $1 with HOME=$2 until it catches SIGTERM (its window is made by
# then), then closes it with one; says what went wrong otherwise.
run_in() {
  (cd "$1" && HOME=$2 exec "$varnel" > "$work/log" 2>&1) &
  local pid=$! end=$((SECONDS + 30)) status
  until catches_term "$pid"; do
    if [ "$SECONDS" -gt "$end" ] || ! kill -0 "$pid" 2> /dev/null; then
      kill -KILL "$pid" 2> /dev/null
      wait "$pid"
      echo "the window never caught SIGTERM (exit status $?)"
      return 1
    fi
    sleep 0.05
  done
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || { echo "exit status $status after SIGTERM"; return 1; }
}
catches_term() {
  # Until the subshell has become the program, the mask is the shell's, which catches SIGTERM.
  [ "$(readlink "/proc/$1/exe")" = "$varnel" ] || return 1
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2> /dev/null) &&
    [ -n "$mask" ] && (((16#$mask >> 14) & 1))
}

home=$work/home
mkdir -p "$home" "$work/beacon"
run_in "$home" "$home" || fail "window from home did not end cleanly"
[ -f "$home/.local/share/varnel/Varnel.set" ] || fail "no settings in the data folder"
[ -e "$home/Varnel.set" ] && fail "settings scattered in home"

run_in "$work/beacon" "$home" || fail "window from its own folder did not end cleanly"
[ -f "$work/beacon/Varnel.set" ] || fail "no settings in the folder it was started from"

# XDG_DATA_HOME moves the data folder; home with a beacon's settings stays that beacon's.
XDG_DATA_HOME=$work/data run_in "$home" "$home" || fail "window with XDG_DATA_HOME"
[ -f "$work/data/varnel/Varnel.set" ] || fail "XDG_DATA_HOME not followed"
printf 'CY 60\r\n' > "$home/Varnel.set"
run_in "$home" "$home" || fail "window from home with settings"
grep -q $'^CY 60\r$' "$home/Varnel.set" && grep -q $'^SR 5512\r$' "$home/Varnel.set" ||
  fail "home's own settings not used and written back"
echo "window folder: ok"
