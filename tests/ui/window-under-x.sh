#!/usr/bin/env bash
# The real program on a bare X server (no window manager) with the private sound server:
# the speaker line is taken over as soon as the window shows, Create and Start clicked at
# their places make the beacon sound, and a window destroyed from outside still puts the
# speaker back and writes the settings.
#   window-under-x.sh <varnel binary>
set -uo pipefail
varnel=$(realpath "$1")
. "$(dirname "$0")/under-x.sh"
[ -n "${PULSE_SERVER:-}" ] || skip "no private sound server (run under scripts/with-sound-server.sh)"
need Xvfb xdotool pactl parec od

make_work varnel-x
start_x

mute() { pactl get-sink-mute beacon | awk '{print $2}'; }
volume() { pactl get-sink-volume beacon | awk 'NR == 1 {print $3}'; }
unmuted() { [ "$(mute)" = no ]; }
pactl set-sink-mute beacon 1
pactl set-sink-volume beacon 19660  # 30 %

cd "$work"
printf 'S1 TRUE\r\nM1 TTT\r\nCY 60\r\nID T\r\nLV 80\r\n' > Varnel.set
start_varnel
read -r width height < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}')
[ "$width x $height" = "344 x 328" ] || fail "client area is $width x $height"

# 80 % of 65535 is 52428, which the sink shows as 52429 at most one step away.
wait_until 10 unmuted || fail "speaker line still muted after start-up"
v=$(volume)
[ "$v" -ge 52400 ] && [ "$v" -le 52460 ] || fail "volume after start-up is $v, not 80 %"

click 298 309  # Create (261, 298; 75 x 22)
# The file is moved into place at the end of the click's handler, which goes on to enable Start
# before the window takes up the next click.
wait_until 20 test -f Varnel.wav || fail "Create wrote no Varnel.wav"

parec -d beacon.monitor --format=s16le --rate=11025 --channels=1 --raw > played.raw &
rec=$!
# On a busy machine the recorder can take most of a second to deliver its first samples.
recording() { [ "$(stat -c %s played.raw)" -gt 4000 ]; }
wait_until 10 recording || fail "the recorder delivered nothing"
click 213 309  # Start (176, 298; 75 x 22)
# The identification T (3 units at 15 WPM, 0.24 s) plays first; some of it must be loud.
loud() { od -An -v -td2 -w2 played.raw | awk '$1 > 2000 || $1 < -2000 {n++} END {print n + 0}'; }
sounded() { [ "$(loud)" -gt 500 ]; }
wait_until 10 sounded || fail "Start made no sound ($(loud) loud samples)"
kill "$rec"

xdotool windowclose "$window" 2> /dev/null
wait_until 10 varnel_ended || fail "the program kept running after its window was destroyed"
[ "$(mute)" = yes ] || fail "speaker line not muted again at close"
[ "$(volume)" = 19660 ] || fail "volume not put back at close ($(volume))"
[ -f Varnel.wav ] && fail "Varnel.wav left behind at close"
grep -q $'^LV 80\r$' Varnel.set || fail "settings not written at close"
echo "window under X: ok"
