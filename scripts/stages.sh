# shellcheck shell=bash
# Sourced by test.sh: runs its stages, timed, in the foreground or beside each other. Every stage
# says when it ends how long it took on the clock and in CPU time (user and system time of all
# its processes), and the run ends with the list of them, so a CI log shows where the time goes.
# Needs scripts/waits.sh.

stage_ticks_per_second=$(getconf CLK_TCK)
stage_summary=$(mktemp)

# Sets stage_ticks to the CPU time of this shell and of every process it has waited for, in ticks.
stage_cpu_ticks() {
  local stat
  read -r stat <"/proc/$BASHPID/stat"
  stat=${stat##*) }
  local -a field
  read -r -a field <<<"$stat"
  # utime, stime, cutime and cstime are the 14th to 17th fields, after pid and name.
  stage_ticks=$((field[11] + field[12] + field[13] + field[14]))
}

# minutes_seconds SECONDS: 754 -> 12:34.
minutes_seconds() {
  printf '%d:%02d' $(($1 / 60)) $(($1 % 60))
}

# stage NAME COMMAND...: runs COMMAND in a subshell that stops at the first failing command
# (set -e would not hold in a function called as "f || ..."), reports the times and returns its
# status.
stage() {
  local name=$1 start_ticks start_time=${EPOCHREALTIME/[.,]/} status=0 errexit=${-//[^e]/}
  shift
  stage_cpu_ticks
  start_ticks=$stage_ticks
  echo "test.sh: stage \"$name\" starts"
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  [ -z "$errexit" ] || set -e
  stage_cpu_ticks
  local wall=$(((${EPOCHREALTIME/[.,]/} - start_time) / 1000000))
  local cpu=$(((stage_ticks - start_ticks) / stage_ticks_per_second))
  local line
  line=$(printf '%-22s %6s wall %6s CPU' "$name" "$(minutes_seconds "$wall")" "$(minutes_seconds "$cpu")")
  [ "$status" -eq 0 ] || line="$line (failed)"
  echo "$line" >>"$stage_summary"
  echo "test.sh: stage \"$name\" took $(minutes_seconds "$wall") ($(minutes_seconds "$cpu") of CPU)$([ "$status" -eq 0 ] || echo " and failed")"
  return "$status"
}

# Background stages, each in a process group of its own (so it can be stopped whole), with its
# output in a log that is shown when it ends.
declare -A stage_pid=() stage_log=()
stage_logs=$(mktemp -d)

# stage_in_background [-n] NAME COMMAND...: starts stage NAME; with -n at low priority, so that
# it takes the cores the foreground leaves idle (builds beside tests).
# Below four cores the stages run one after another (TEMBRA_STAGES=serial or overlap decides
# otherwise): two cores have no idle time to fill, and the tests would only wait longer for them.
stage_mode=${TEMBRA_STAGES:-$([ "$(nproc)" -ge 4 ] && echo overlap || echo serial)}
stage_in_background() {
  local low=0
  if [ "$1" = -n ]; then
    low=1
    shift
  fi
  local name=$1
  shift
  if [ "$stage_mode" = serial ]; then
    stage "$name" "$@"
    return
  fi
  stage_log[$name]=$stage_logs/${name// /-}.log
  set -m
  (
    set +m
    [ "$low" -eq 0 ] || renice -n 10 -p "$BASHPID" >/dev/null
    stage "$name" "$@"
  ) >"${stage_log[$name]}" 2>&1 </dev/null &
  stage_pid[$name]=$!
  set +m
  echo "test.sh: stage \"$name\" runs in the background (its output follows when it ends)"
}

# stage_finish NAME SECONDS: waits up to SECONDS for background stage NAME, then shows its
# output; fails when it failed or did not end in time (then it is stopped).
stage_finish() {
  local name=$1 limit=$2 pid=${stage_pid[$1]:-}
  [ -n "$pid" ] || return 0 # ran in the foreground
  if ! wait_for_end "$pid" "$limit"; then
    echo "test.sh: stage \"$name\" did not end within $limit s; stopping it. Its output so far:"
    stop_process -g "$pid" 30 "test.sh: stage \"$name\"" || true
    unset "stage_pid[$name]"
    tail -n 100 "${stage_log[$name]}"
    return 1
  fi
  unset "stage_pid[$name]"
  echo "----- output of the background stage \"$name\":"
  cat "${stage_log[$name]}"
  echo "----- end of \"$name\""
  if [ "$ended_status" -ne 0 ]; then
    echo "test.sh: background stage \"$name\" failed"
    return 1
  fi
}

# Finishes the background stages that have ended by now, so that a failure there ends the run
# without waiting for the stages still running.
stage_finish_ended() {
  local name
  for name in "${!stage_pid[@]}"; do
    process_ended "${stage_pid[$name]}" || continue
    stage_finish "$name" 10 || return 1
  done
}

# Stops every background stage still running (on any exit) and removes the logs.
stage_cleanup() {
  local name
  for name in "${!stage_pid[@]}"; do
    echo "test.sh: stopping the background stage \"$name\"; the end of its output so far:"
    tail -n 20 "${stage_log[$name]}"
    stop_process -g "${stage_pid[$name]}" 30 "test.sh: stage \"$name\"" || true
  done
  rm -rf "$stage_logs" "$stage_summary"
}

stage_report() {
  [ -s "$stage_summary" ] || return 0
  echo "test.sh: the stages' times (wall clock, CPU: user and system time of all their processes):"
  cat "$stage_summary"
}
