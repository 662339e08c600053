#!/usr/bin/env bash
# The real program on a bare X server (no window manager) with the private sound server:
# the speaker line is taken over as soon as the window shows, Create and Start clicked at
# their places make the beacon sound, and a window destroyed from outside still puts the
# speaker back and writes the settings.
#   window-under-x.sh <varnel binary>
set -uo pipefail
varnel=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
[ -n "${PULSE_SERVER:-}" ] || skip "no private sound server (run under scripts/with-sound-server.sh)"
for tool in Xvfb xdotool pactl parec; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

work=$(mktemp -d /tmp/varnel-x.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/varnel.log" 2> /dev/null; exit 1; }

display=""
for n in $(seq 90 120); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    DISPLAY=":$n" xdotool getdisplaygeometry > /dev/null 2>&1 && { display=":$n"; break 2; }
    sleep 0.1
  done
done
[ -n "$display" ] || skip "Xvfb did not start"
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb  # the test command runs the other window tests offscreen

mute() { pactl get-sink-mute beacon | awk '{print $2}'; }
volume() { pactl get-sink-volume beacon | awk 'NR == 1 {print $3}'; }
pactl set-sink-mute beacon 1
pactl set-sink-volume beacon 19660  # 30 %

cd "$work"
printf 'S1 TRUE\r\nM1 TTT\r\nCY 60\r\nID T\r\nLV 80\r\n' > Varnel.set
"$varnel" > varnel.log 2>&1 &
varnel_pid=$!
pids+=($varnel_pid)

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^Varnel v1.00$' 2> /dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Varnel v1.00'"
read -r width height < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}')
[ "$width x $height" = "344 x 328" ] || fail "client area is $width x $height"

# 80 % of 65535 is 52428, which the sink shows as 52429 at most one step away.
for _ in $(seq 1 30); do [ "$(mute)" = no ] && break; sleep 0.1; done
[ "$(mute)" = no ] || fail "speaker line still muted after start-up"
v=$(volume)
[ "$v" -ge 52400 ] && [ "$v" -le 52460 ] || fail "volume after start-up is $v, not 80 %"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click 298 309  # Create (261, 298; 75 x 22)
for _ in $(seq 1 50); do [ -f Varnel.wav ] && break; sleep 0.1; done
[ -f Varnel.wav ] || fail "Create wrote no Varnel.wav"
sleep 0.5

parec -d beacon.monitor --format=s16le --rate=11025 --channels=1 --raw > played.raw &
rec=$!
pids+=($rec)
# On a busy machine the recorder can take most of a second to deliver its first samples.
for _ in $(seq 1 50); do [ "$(stat -c %s played.raw)" -gt 4000 ] && break; sleep 0.1; done
click 213 309  # Start (176, 298; 75 x 22)
sleep 3
kill "$rec"
# The identification T (3 units at 15 WPM, 0.24 s) plays first; some of it must be loud.
loud=$(od -An -v -td2 -w2 played.raw | awk '$1 > 2000 || $1 < -2000 {n++} END {print n + 0}')
[ "$loud" -gt 500 ] || fail "Start made no sound ($loud loud samples)"

xdotool windowclose "$window" 2> /dev/null
for _ in $(seq 1 50); do kill -0 "$varnel_pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$varnel_pid" 2> /dev/null && fail "the program kept running after its window was destroyed"
[ "$(mute)" = yes ] || fail "speaker line not muted again at close"
[ "$(volume)" = 19660 ] || fail "volume not put back at close ($(volume))"
[ -f Varnel.wav ] && fail "Varnel.wav left behind at close"
grep -q $'^LV 80\r$' Varnel.set || fail "settings not written at close"
echo "window under X: ok"
