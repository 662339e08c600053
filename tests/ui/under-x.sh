# What the tests of the real program on a bare X server share; sourced by them, after they
# have set `varnel` to the program. Each test gets a work folder, removed at its end with every
# process it started, and an X server of its own on a display the server picks itself.

# Exit status 77 is what CTest counts as skipped.
skip() { echo "SKIP: $*"; exit 77; }
# need TOOL...: skipped unless every tool is installed.
need() {
  local tool
  for tool; do command -v "$tool" > /dev/null || skip "$tool is not installed"; done
}
fail() { echo "FAIL: $*"; cat "$work/varnel.log" 2> /dev/null; exit 1; }

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; false
# when it has not within SECONDS (generous: a busy machine is slow, a quiet one does not wait).
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -le "$end" ] || return 1
    sleep 0.1
  done
}

# make_work NAME: the work folder `work`, removed at the end of the test with the processes the
# test started and that still run (its jobs: a process that has ended and been waited for is no
# longer one, and its number may be another program's by then). Each is woken first, should the
# test have stopped it.
make_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  trap end_work EXIT
}
end_work() {
  local running
  running=$(jobs -p)
  if [ -n "$running" ]; then
    kill -CONT $running 2> /dev/null
    kill $running 2> /dev/null
  fi
  wait 2> /dev/null
  rm -rf "$work"
}

# start_x: Xvfb on the first free display, which it names once it takes connections, so tests
# that run at the same time never share one. The program is pointed at it (the test command
# runs the other window tests offscreen).
start_x() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" \
    > "$work/xvfb.log" 2>&1 &
  wait_until 30 grep -q '^[0-9]' "$work/display" || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
  xdotool getdisplaygeometry > /dev/null 2>&1 || skip "Xvfb does not answer on $DISPLAY"
}

# start_varnel: the program, in the current folder, and its window: `varnel_pid`, `window`.
start_varnel() {
  "$varnel" > "$work/varnel.log" 2>&1 &
  varnel_pid=$!
  wait_until 30 find_window || fail "no window titled 'Varnel v1.00'"
}
find_window() {
  window=$(xdotool search --name '^Varnel v1.00$' 2> /dev/null | head -1)
  [ -n "$window" ]
}
varnel_ended() { ! kill -0 "$varnel_pid" 2> /dev/null; }

# click X Y: a left click at a place in the window's client area (with no window manager the
# window is exactly that).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# answer_ms X Y: clicks there, then at a bare place of the window, and prints the milliseconds
# until the window took up the second press: how long the first click held the window up. Qt
# notes the time of each press it handles in the window's _NET_WM_USER_TIME; 99999 when a press
# was not taken up within ten seconds.
answer_ms() {
  local start before
  start=$(date +%s%N)
  before=$(user_time)
  click "$1" "$2"
  wait_until 10 user_time_changed "$before" || { echo 99999; return; }
  before=$(user_time)
  click 340 200  # the margin right of the settings
  wait_until 10 user_time_changed "$before" || { echo 99999; return; }
  echo $((($(date +%s%N) - start) / 1000000))
}
user_time() { xprop -id "$window" _NET_WM_USER_TIME 2> /dev/null; }
user_time_changed() { [ "$(user_time)" != "$1" ]; }
