#!/usr/bin/env bash
# Sets up, builds the viewer and the kit simulator (Release, build/release), starts a simulated
# 160 x 120 kit on 127.0.0.1:3333 and the viewer; the simulator ends with the viewer. Both
# programs' messages go to a folder of this run's own under build/release/logs/.
#   ./run.sh                  viewer and simulated kit
#   ./run.sh --no-sim         the viewer alone, for real kits
#   ./run.sh --port N         the simulated kit on 127.0.0.1:N instead of 3333 (0: a free port)
#   ./run.sh --profile NAME   another simulator profile (tembra-kit-sim --help lists them)
set -euo pipefail
cd "$(dirname "$0")"

sim=1
port=3333
profile=160x120
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sim) sim=0 ;;
    --port | --profile)
      [ $# -ge 2 ] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      if [ "$1" = --port ]; then port=$2; else profile=$2; fi
      shift ;;
    --port=*) port=${1#--port=} ;;
    --profile=*) profile=${1#--profile=} ;;
    -h | --help)
      sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    *) echo "run.sh: unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -gt 65535 ]; then
  echo "run.sh: --port takes a number from 0 to 65535, not \"$port\"" >&2
  exit 2
fi

# The viewer runs on X11 (on a Wayland desktop through XWayland) unless QT_QPA_PLATFORM names
# another platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); TembraView needs a desktop session." >&2
  exit 1
fi

. scripts/ensure-deps.sh
. scripts/waits.sh
ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEMBRA_SANITIZE=OFF \
  -DTEMBRA_BUILD_TESTS=OFF -DTEMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tembraview tembra-kit-sim

viewer=$build/viewer/tembraview
simulator=$build/simulator/tembra-kit-sim
# A folder that no other run uses, so a second run never writes into the first one's logs.
mkdir -p "$build/logs"
logs=$(mktemp -d "$build/logs/$(date +%Y%m%d-%H%M%S)-XXXX")
sim_log=$logs/tembra-kit-sim.log
viewer_log=$logs/tembraview.log
sim_pid=""
viewer_pid=""

# Bounded: a program that does not end on SIGTERM is named and killed.
stop_programs() {
  if [ -n "$viewer_pid" ]; then
    stop_process "$viewer_pid" 30 "run.sh: TembraView" || true
    viewer_pid=""
  fi
  if [ -n "$sim_pid" ]; then
    stop_process "$sim_pid" 30 "run.sh: the kit simulator" || true
    sim_pid=""
  fi
}
trap stop_programs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$sim" -eq 1 ]; then
  "$simulator" --tcp "127.0.0.1:$port" --profile "$profile" >"$sim_log" 2>&1 &
  sim_pid=$!
  # The simulator prints its "ready" line once it listens; it ends at once when it cannot.
  deadline=$((SECONDS + 60))
  until grep -q '"ready"' "$sim_log"; do
    if process_ended "$sim_pid"; then
      sim_pid=""
      if grep -q 'cannot listen on' "$sim_log"; then
        echo "run.sh: port $port on 127.0.0.1 is taken, perhaps by another ./run.sh or kit simulator ($sim_log):" >&2
        cat "$sim_log" >&2
        echo "run.sh: start the simulated kit on another port with --port N (0 picks a free one), or the viewer alone with --no-sim." >&2
      else
        echo "run.sh: the kit simulator did not start ($sim_log):" >&2
        cat "$sim_log" >&2
      fi
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "run.sh: the kit simulator (pid $sim_pid) printed no ready line within 60 s; see $sim_log." >&2
      exit 1
    fi
    sleep 0.1
  done
  address=$(sed -n 's/.*"tcp":"\([^"]*\)".*/\1/p' "$sim_log" | head -n 1)
  echo "Kit simulator (profile $profile, pid $sim_pid) listens on $address; its messages go to $sim_log."
  echo "In TembraView choose \"TCP/IP\", type $address and click Connect."
fi

# In the background, so that a signal to run.sh is handled at once; the viewer's many debug
# lines go to its log, the terminal keeps run.sh's own.
"$viewer" >"$viewer_log" 2>&1 &
viewer_pid=$!
echo "TembraView (pid $viewer_pid) started; its messages go to $viewer_log."
status=0
wait "$viewer_pid" || status=$?
viewer_pid=""
exit "$status"
