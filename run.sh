#!/usr/bin/env bash
# Sets up, builds the viewer and the kit simulator (Release, build/release), starts a simulated
# 160 x 120 kit on 127.0.0.1:3333 and the viewer; the simulator ends with the viewer.
#   ./run.sh                  viewer and simulated kit
#   ./run.sh --no-sim         the viewer alone, for real kits
#   ./run.sh --profile NAME   another simulator profile (tembra-kit-sim --help lists them)
set -euo pipefail
cd "$(dirname "$0")"

sim=1
profile=160x120
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sim) sim=0 ;;
    --profile)
      [ $# -ge 2 ] || { echo "run.sh: --profile needs a name" >&2; exit 2; }
      profile=$2
      shift ;;
    --profile=*) profile=${1#--profile=} ;;
    -h|--help)
      sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    *) echo "run.sh: unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done

# The viewer runs on X11 (on a Wayland desktop through XWayland) unless QT_QPA_PLATFORM names
# another platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); TembraView needs a desktop session." >&2
  exit 1
fi

. scripts/ensure-deps.sh
ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEMBRA_SANITIZE=OFF \
  -DTEMBRA_BUILD_TESTS=OFF -DTEMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tembraview tembra-kit-sim

viewer=$build/viewer/tembraview
simulator=$build/simulator/tembra-kit-sim
sim_pid=""
sim_log=$build/tembra-kit-sim.log

stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$sim" -eq 1 ]; then
  : >"$sim_log"
  "$simulator" --tcp 127.0.0.1:3333 --profile "$profile" >"$sim_log" 2>&1 &
  sim_pid=$!
  # The simulator prints its "ready" line once it listens; it ends at once when it cannot.
  until grep -q '"ready"' "$sim_log"; do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid" 2>/dev/null || true
      sim_pid=""
      echo "run.sh: the kit simulator did not start:" >&2
      cat "$sim_log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "Kit simulator (profile $profile, pid $sim_pid) listens on 127.0.0.1:3333; its messages go to $sim_log."
  echo "In TembraView choose \"TCP/IP\", type 127.0.0.1:3333 and click Connect."
fi

status=0
"$viewer" || status=$?
exit "$status"
