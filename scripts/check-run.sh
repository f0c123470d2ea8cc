#!/usr/bin/env bash
# Runs ./run.sh on a virtual X server: it must build, start the kit simulator and the viewer,
# show the window "TembraView_2025.07.29", and end the simulator when the viewer ends.
set -euo pipefail
cd "$(dirname "$0")/.."

title="TembraView_2025.07.29"
work=$(mktemp -d)
xvfb_pid=""
run_pid=""
cleanup() {
  # run.sh leads a process group of its own (job control below): the viewer and simulator with it.
  [ -n "$run_pid" ] && kill -TERM -- "-$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-run: $*" >&2
  [ -f "$work/run.log" ] && { echo "--- run.sh output:" >&2; cat "$work/run.log" >&2; }
  exit 1
}

# The server picks a free display number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [ -s "$work/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Job control gives run.sh a process group of its own, as in a terminal, where Ctrl-C reaches it.
set -m

# Starts ./run.sh and waits for the window; sets run_pid, sim_pid and viewer_pid.
start_run() {
  : >"$work/run.log"
  ./run.sh >"$work/run.log" 2>&1 &
  run_pid=$!
  # Waits as long as the build takes; ends early when run.sh ends.
  local window=""
  until [ -n "$window" ]; do
    kill -0 "$run_pid" 2>/dev/null || fail "run.sh ended before the window \"$title\" appeared"
    window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" '$2 == t { print $1; exit }')
    [ -n "$window" ] || sleep 0.5
  done

  sim_pid=$(sed -n 's/.*Kit simulator (profile 160x120, pid \([0-9]*\)) listens on 127\.0\.0\.1:3333.*/\1/p' "$work/run.log")
  [ -n "$sim_pid" ] || fail "run.sh did not report the simulator on 127.0.0.1:3333 with the 160x120 profile"
  kill -0 "$sim_pid" 2>/dev/null || fail "the simulator is not running beside the viewer"
  grep -q 'choose "TCP/IP", type 127.0.0.1:3333 and click Connect' "$work/run.log" || fail "no connect hint"

  viewer_pid=$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = \([0-9]*\)$/\1/p')
  [ -n "$viewer_pid" ] || fail "the window carries no process id"
  [ "$(readlink -f "/proc/$viewer_pid/exe")" = "$(readlink -f build/release/viewer/tembraview)" ] \
    || fail "the window \"$title\" does not belong to build/release/viewer/tembraview"
}

# Waits for run.sh to end; it must report failure and leave no simulator behind.
expect_run_ended() {
  local status=0
  wait "$run_pid" || status=$?
  run_pid=""
  [ "$status" -ne 0 ] || fail "run.sh reported success for a viewer that was $1"
  if kill -0 "$sim_pid" 2>/dev/null \
    && [ "$(readlink -f "/proc/$sim_pid/exe")" = "$(readlink -f build/release/simulator/tembra-kit-sim)" ]; then
    fail "the simulator (pid $sim_pid) outlived the viewer that was $1"
  fi
}

start_run
kill -TERM "$viewer_pid"
expect_run_ended terminated

# Ctrl-C: the terminal sends SIGINT to the whole process group.
start_run
kill -INT -- "-$run_pid"
expect_run_ended interrupted

echo "check-run: ./run.sh built, showed \"$title\" beside the simulator, and stopped the simulator with the viewer and on Ctrl-C."
