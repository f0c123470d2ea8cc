# shellcheck shell=bash
# Sourced by run.sh, test.sh and the scripts in scripts/: waits that end. Each gives up after its
# limit and says what did not end, so a script fails where it would have hung.

# Whether process PID has ended: gone, or a zombie its parent has not reaped yet.
process_ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}

# wait_for_end PID SECONDS: waits up to SECONDS for PID to end; returns 1 if it still runs. A
# child of this shell is reaped, its exit status left in ended_status.
wait_for_end() {
  local pid=$1 deadline=$((SECONDS + $2 + 1)) # SECONDS counts whole seconds: never less than asked
  until process_ended "$pid"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  ended_status=0
  wait "$pid" 2>/dev/null || ended_status=$?
}

# stop_process [-g] PID SECONDS WHAT [SIGNAL]: sends SIGNAL (default TERM) to PID, or with -g to
# the process group PID leads, and waits up to SECONDS for PID to end. If it does not, says
# "WHAT (pid PID) did not end within SECONDS s of SIGNAL" on standard error, kills it (the group)
# and returns 1.
stop_process() {
  local target_prefix=""
  if [ "$1" = -g ]; then
    target_prefix="-"
    shift
  fi
  local pid=$1 limit=$2 what=$3 signal=${4:-TERM}
  kill -"$signal" -- "$target_prefix$pid" 2>/dev/null || true
  wait_for_end "$pid" "$limit" && return 0
  echo "$what (pid $pid) did not end within $limit s of SIG$signal; killing it." >&2
  kill -KILL -- "$target_prefix$pid" 2>/dev/null || true
  wait_for_end "$pid" 10 || echo "$what (pid $pid) did not end even on SIGKILL." >&2
  return 1
}

# start_xvfb WORKDIR SCREEN: starts a virtual X server that picks a free display number itself,
# sets xvfb_pid and exports DISPLAY once the server takes clients; its messages go to
# WORKDIR/xvfb.log. Returns 1, saying why, when no display came within a minute.
start_xvfb() {
  local work=$1 screen=$2 deadline=$((SECONDS + 60))
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  until [ -s "$work/xvfb.display" ]; do
    if process_ended "$xvfb_pid"; then
      echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "Xvfb (pid $xvfb_pid) named no display within 60 s." >&2
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$work/xvfb.display")"
  export DISPLAY
}
