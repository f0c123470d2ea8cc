#!/usr/bin/env bash
# Runs ./run.sh on a virtual X server, in a home folder of its own and with the simulated kit on a
# free port (a user's own ./run.sh on 3333 does not matter): it must build, start the kit
# simulator and the viewer, show the window "TembraView_2025.07.29" with the viewer's messages in
# a log beside the simulator's, refuse a second run on the same port without touching the first
# run's files, and end the simulator when the viewer ends, also on Ctrl-C. Every wait has a limit;
# a failure names what did not happen.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/waits.sh
. scripts/private-home.sh

title="TembraView_2025.07.29"
build_limit=3600  # the Release build on a slow, busy machine
window_limit=300  # the window, from the viewer's start
end_limit=60      # run.sh after a signal, its own bounded stops of the programs included
simulator_exe=$(realpath -m build/release/simulator/tembra-kit-sim)
viewer_exe=$(realpath -m build/release/viewer/tembraview)
work=$(mktemp -d)
xvfb_pid=""
run_pid=""
second_pid=""
logs_made=()
cleanup() {
  # Each run.sh leads a process group of its own (job control below): its programs with it.
  [ -z "$run_pid" ] || stop_process -g "$run_pid" "$end_limit" "check-run: ./run.sh" || true
  [ -z "$second_pid" ] || stop_process -g "$second_pid" "$end_limit" "check-run: the second ./run.sh" || true
  [ -z "$xvfb_pid" ] || stop_process "$xvfb_pid" 30 "check-run: Xvfb" || true
  local dir
  for dir in "${logs_made[@]}"; do
    case "$dir" in build/release/logs/?*) rm -rf -- "$dir" ;; esac
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "check-run: $*" >&2
  local log
  for log in "$work"/*.log "${logs_made[@]/%//tembra-kit-sim.log}" "${logs_made[@]/%//tembraview.log}"; do
    [ -s "$log" ] && { echo "--- $log:" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# Whatever the programs write to a home (the viewer's settings, caches) stays in this one.
use_private_home "$work/home"
start_xvfb "$work" 1280x1024x24 || fail "no virtual X server"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Job control gives each run.sh a process group of its own, as in a terminal, where Ctrl-C
# reaches it. A runner may start this script with SIGINT ignored (a background job of a
# non-interactive shell); run.sh gets the default back, as it has in a terminal.
set -m
start_run_sh() {
  env --default-signal=INT ./run.sh "$@"
}

# Starts ./run.sh on a free port and waits for its window: the build within its own limit, then
# the window; sets run_pid, port, sim_pid, sim_log, viewer_pid and viewer_log.
start_run() {
  : >"$work/run.log"
  start_run_sh --port 0 >"$work/run.log" 2>&1 &
  run_pid=$!
  local deadline=$((SECONDS + build_limit))
  until grep -q '^TembraView (pid [0-9]*) started' "$work/run.log"; do
    process_ended "$run_pid" && fail "run.sh ended before it started TembraView"
    [ "$SECONDS" -lt "$deadline" ] || fail "run.sh did not build and start TembraView within $build_limit s"
    sleep 0.5
  done
  deadline=$((SECONDS + window_limit))
  local window=""
  until [ -n "$window" ]; do
    process_ended "$run_pid" && fail "run.sh ended before the window \"$title\" appeared"
    [ "$SECONDS" -lt "$deadline" ] || fail "the window \"$title\" did not appear within $window_limit s"
    window=$(timeout 10 xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" '$2 == t { print $1; exit }') || true
    [ -n "$window" ] || sleep 0.5
  done

  local line
  line=$(sed -n 's/^Kit simulator (profile 160x120, pid \([0-9]*\)) listens on 127\.0\.0\.1:\([0-9]*\); its messages go to \(.*\)\.$/\1 \2 \3/p' "$work/run.log")
  [ -n "$line" ] || fail "run.sh did not report the simulator on 127.0.0.1 with the 160x120 profile and its log"
  read -r sim_pid port sim_log <<<"$line"
  logs_made+=("$(dirname "$sim_log")")
  [ "$port" -ne 3333 ] || fail "the simulator took port 3333, not a free one"
  process_ended "$sim_pid" && fail "the simulator is not running beside the viewer"
  [ "$(readlink -f "/proc/$sim_pid/exe")" = "$simulator_exe" ] || fail "pid $sim_pid is not the simulator"
  grep -qF "choose \"TCP/IP\", type 127.0.0.1:$port and click Connect" "$work/run.log" || fail "no connect hint"

  line=$(sed -n 's/^TembraView (pid \([0-9]*\)) started; its messages go to \(.*\)\.$/\1 \2/p' "$work/run.log")
  [ -n "$line" ] || fail "run.sh did not say where the viewer's messages go"
  read -r viewer_pid viewer_log <<<"$line"
  [ "$(dirname "$viewer_log")" = "$(dirname "$sim_log")" ] || fail "the viewer's log $viewer_log is not beside $sim_log"
  [ "$(timeout 10 xprop -id "$window" _NET_WM_PID | sed -n 's/.* = \([0-9]*\)$/\1/p')" = "$viewer_pid" ] \
    || fail "the window \"$title\" does not belong to the viewer run.sh started (pid $viewer_pid)"
  [ "$(readlink -f "/proc/$viewer_pid/exe")" = "$viewer_exe" ] \
    || fail "the window \"$title\" does not belong to build/release/viewer/tembraview"
  [ "$(readlink -f "/proc/$viewer_pid/fd/2")" = "$(readlink -f "$viewer_log")" ] \
    || fail "the viewer's messages do not go to $viewer_log"
  tr '\0' '\n' <"/proc/$viewer_pid/environ" | grep -qxF "HOME=$HOME" || fail "the viewer runs outside this check's home"
}

# Waits for run.sh to end; it must report failure and leave neither program behind.
expect_run_ended() {
  wait_for_end "$run_pid" "$end_limit" || fail "run.sh (pid $run_pid) did not end within $end_limit s of the viewer being $1"
  run_pid=""
  [ "$ended_status" -ne 0 ] || fail "run.sh reported success for a viewer that was $1"
  if ! process_ended "$sim_pid" && [ "$(readlink -f "/proc/$sim_pid/exe")" = "$simulator_exe" ]; then
    fail "the simulator (pid $sim_pid) outlived the viewer that was $1"
  fi
  if ! process_ended "$viewer_pid" && [ "$(readlink -f "/proc/$viewer_pid/exe")" = "$viewer_exe" ]; then
    fail "the viewer (pid $viewer_pid) outlived run.sh after being $1"
  fi
}

start_run

# A second run while the first one's simulator holds the port: it must say the port is taken,
# point at --port and --no-sim, and leave the first run's files alone.
first_sim_log=$(sha256sum <"$sim_log")
start_run_sh --port "$port" >"$work/second.log" 2>&1 &
second_pid=$!
deadline=$((SECONDS + build_limit))
until process_ended "$second_pid"; do
  grep -q '^TembraView (pid' "$work/second.log" && fail "a second ./run.sh on port $port started the viewer"
  [ "$SECONDS" -lt "$deadline" ] || fail "the second ./run.sh on port $port did not end within $build_limit s"
  sleep 0.2
done
wait_for_end "$second_pid" 1 || true
second_pid=""
second_dir=$(sed -n 's/.*perhaps by another \.\/run\.sh or kit simulator (\(.*\)\/tembra-kit-sim\.log):$/\1/p' "$work/second.log")
[ -z "$second_dir" ] || logs_made+=("$second_dir")
[ "$ended_status" -ne 0 ] || fail "a second ./run.sh on port $port, which is taken, reported success"
grep -qF "run.sh: port $port on 127.0.0.1 is taken" "$work/second.log" || fail "the second ./run.sh did not say port $port is taken"
grep -qF -- "--port N" "$work/second.log" && grep -qF -- "--no-sim" "$work/second.log" \
  || fail "the second ./run.sh did not point at --port and --no-sim"
[ -n "$second_dir" ] && [ "$second_dir" != "$(dirname "$sim_log")" ] || fail "the second ./run.sh did not log in a folder of its own"
[ "$(sha256sum <"$sim_log")" = "$first_sim_log" ] || fail "the second ./run.sh changed the first run's $sim_log"
process_ended "$sim_pid" && fail "the first run's simulator ended beside the second run"

kill -TERM "$viewer_pid"
expect_run_ended terminated

# Ctrl-C: the terminal sends SIGINT to the whole process group.
start_run
kill -INT -- "-$run_pid"
expect_run_ended interrupted

echo "check-run: ./run.sh built, showed \"$title\" beside the simulator on a free port with its messages in a log, refused a second run on that port without touching the first one's files, and stopped the simulator with the viewer and on Ctrl-C."
