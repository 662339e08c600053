#!/usr/bin/env bash
# The real program on a bare X server with a sound server of this test's own, which the test
# stops (SIGSTOP, as a wedged server hangs) in the middle of a run: SIGTERM still ends the
# program within a few seconds, saying on stderr what it could not do.
#   hung-server-under-x.sh <varnel binary>
set -uo pipefail
varnel=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb xdotool pulseaudio pactl; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

work=$(mktemp -d /tmp/varnel-hung.XXXXXX)
pids=()
pulse_pid=""
cleanup() {
  [ -n "$pulse_pid" ] && kill -CONT "$pulse_pid" 2> /dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/varnel.log" "$work/xvfb.log" 2> /dev/null; exit 1; }

export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
  --load="module-null-sink sink_name=beacon" --load=module-native-protocol-unix \
  > "$work/pulse.log" 2>&1 &
pulse_pid=$!
pids+=($pulse_pid)
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
for _ in $(seq 1 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink beacon > /dev/null 2>&1 || skip "PulseAudio did not start"

# Xvfb picks a free display itself and names it: other tests may start X servers meanwhile.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 50); do
  [ -s "$work/display" ] && display=":$(head -1 "$work/display")" && break
  sleep 0.1
done
[ -n "$display" ] && DISPLAY=$display xdotool getdisplaygeometry > /dev/null 2>&1 ||
  skip "Xvfb did not start"
export DISPLAY=$display QT_QPA_PLATFORM=xcb

cd "$work"
printf 'S1 TRUE\r\nM1 E\r\nD1 10\r\nCY 60\r\n' > Varnel.set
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
sleep 0.5
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click 298 309  # Create
for _ in $(seq 1 50); do [ -f Varnel.wav ] && break; sleep 0.1; done
[ -f Varnel.wav ] || fail "Create wrote no Varnel.wav"
sleep 0.5
click 213 309  # Start
sleep 1.5
pactl list short sink-inputs | grep -q . || fail "Start opened no stream"

kill -STOP "$pulse_pid"
sleep 5  # the stream stalls and the device thread hangs in the server
start=$(date +%s%N)
kill -TERM "$varnel_pid"
for _ in $(seq 1 100); do kill -0 "$varnel_pid" 2> /dev/null || break; sleep 0.1; done
took_ms=$((($(date +%s%N) - start) / 1000000))
kill -0 "$varnel_pid" 2> /dev/null && fail "still running 10 s after SIGTERM with the server stopped"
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
