#!/usr/bin/env bash
# The real program on a bare X server with a sound server of this test's own, which the test
# stops (SIGSTOP, as a wedged server hangs) in the middle of a run: clicks on the level bar,
# Start (which stops the run) and Create are still taken up at once, and SIGTERM still ends the
# program within a few seconds, saying on stderr what it could not do.
#   hung-server-under-x.sh <varnel binary>
set -uo pipefail
varnel=$(realpath "$1")
. "$(dirname "$0")/under-x.sh"
need Xvfb xdotool xprop pulseaudio pactl

make_work varnel-hung
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
  --load="module-null-sink sink_name=beacon" --load=module-native-protocol-unix \
  > "$work/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
server_up() { pactl info > /dev/null 2>&1; }
wait_until 10 server_up && pactl set-default-sink beacon > /dev/null 2>&1 ||
  skip "PulseAudio did not start"
start_x

cd "$work"
printf 'S1 TRUE\r\nM1 E\r\nD1 10\r\nCY 60\r\n' > Varnel.set
start_varnel
sleep 0.5
click 298 309  # Create
wait_until 20 test -f Varnel.wav || fail "Create wrote no Varnel.wav"
click 213 309  # Start
streaming() { pactl list short sink-inputs | grep -q .; }
wait_until 10 streaming || fail "Start opened no stream"

kill -STOP "$pulse_pid"
sleep 5  # the stream stalls and the device thread hangs in the server

# Each click and the bare-place click after it, as a user would click, within a moment (a
# device call waited on would hold the window up for seconds).
wave=$(stat -c %i:%Y Varnel.wav)
figures=""
for place in "level bar:60 303" "level bar:150 303" "Start:213 309" "Create:298 309"; do
  name=${place%%:*}
  ms=$(answer_ms ${place#*:})
  figures+=" $name $ms ms,"
  [ "$ms" -lt 1500 ] || fail "$name held the window up for $ms ms with the sound server stopped"
done
echo "taken up with the sound server stopped:${figures%,}"
[ "$(stat -c %i:%Y Varnel.wav)" != "$wave" ] || fail "Create wrote no new Varnel.wav"
# The new file's player could not be opened: a box says so, and stays up until the end.
boxed() { [ "$(xdotool search --name '^Varnel v1.00$' 2> /dev/null | wc -l)" -ge 2 ]; }
wait_until 5 boxed || fail "no box saying the player could not be opened"

start=$(date +%s%N)
kill -TERM "$varnel_pid"
wait_until 10 varnel_ended || fail "still running 10 s after SIGTERM with the server stopped"
took_ms=$((($(date +%s%N) - start) / 1000000))
wait "$varnel_pid"
status=$?
echo "exit $status after SIGTERM in $took_ms ms with the sound server stopped"
[ "$status" = 0 ] || fail "exit status $status"
[ "$took_ms" -lt 4000 ] || fail "SIGTERM took $took_ms ms"
grep -q "no sound: Sound device default" varnel.log || fail "no word of the lost sound on stderr"
grep -q "speaker line was not put back" varnel.log || fail "no word of the speaker line on stderr"
grep -q $'^CY 60\r$' Varnel.set || fail "settings not written at close"
[ -f Varnel.wav ] && fail "Varnel.wav left behind"
kill -CONT "$pulse_pid"
echo "hung server under X: ok"
