#!/usr/bin/env bash
# Runs the whole CTest suite three times with twice as many jobs as cores while two busy
# processes per core load the machine. Every run must pass: a test that needs a quiet machine
# is a broken test.
#   scripts/stress-tests.sh [build-directory]   (default build/dev, configured if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cores=$(nproc)
jobs=$((2 * cores))

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  . scripts/ensure-deps.sh
  ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}" "${TEMBRA_TEST_PACKAGES[@]}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEMBRA_SANITIZE=ON
fi
cmake --build "$build" -j "${TEMBRA_BUILD_JOBS:-$cores}"

# The load: plain busy loops, each started here and stopped by its own process id.
busy=()
. scripts/waits.sh
stop_load() {
  local pid
  for pid in "${busy[@]}"; do
    stop_process "$pid" 30 "stress-tests: a busy loop" || true
  done
  busy=()
}
trap stop_load EXIT
for ((i = 0; i < 2 * cores; i++)); do
  (while :; do :; done) &
  busy+=("$!")
done

export QT_QPA_PLATFORM=offscreen
for run in 1 2 3; do
  echo "Stress run $run of 3: ctest -j $jobs beside ${#busy[@]} busy processes"
  start=$(date +%s)
  if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure; then
    echo "Stress run $run failed"
    exit 1
  fi
  echo "Stress run $run passed in $(($(date +%s) - start)) s"
done
stop_load
echo "All three stress runs passed."
