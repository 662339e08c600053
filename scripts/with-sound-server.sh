#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with one null sink, "beacon", which ALSA's
# default device and Master mixer element reach through the pulse plugin. The server is
# stopped by its own pid when the command ends.
set -uo pipefail
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/varnel-pulse.XXXXXX)
export HOME=${HOME:-/root}
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
  --load="module-null-sink sink_name=beacon" --load=module-native-protocol-unix \
  > "$XDG_RUNTIME_DIR/pulseaudio.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
for _ in $(seq 1 50); do
  pactl info > /dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl set-default-sink beacon > /dev/null 2>&1; then
  echo "with-sound-server: PulseAudio did not start:" >&2
  cat "$XDG_RUNTIME_DIR/pulseaudio.log" >&2
fi
"$@"
status=$?
kill "$pulse_pid" 2> /dev/null
wait "$pulse_pid" 2> /dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $status
