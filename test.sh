#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite,
# runs the threaded tests under ThreadSanitizer, then fuzzes the parsers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}" "${TEMBRA_TEST_PACKAGES[@]}"

jobs=$(nproc)
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRA_SANITIZE=ON -DTEMBRA_WERROR=ON
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs"
unset QT_QPA_PLATFORM

# ./run.sh itself, on a virtual display: it builds, starts both programs and stops them together.
scripts/check-run.sh

# The viewer's widget tests and the four-kit end-to-end test once more under a real X server,
# through the xcb platform plugin, its fonts, pixmaps and window manager-less windows. Xvfb picks
# a free display number itself and is stopped on any exit.
(
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$numfile"' EXIT
  for _ in $(seq 1 600); do
    [ -s "$numfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(cat "$numfile")"
  xdpyinfo >/dev/null || { echo "Xvfb is not answering on $DISPLAY"; exit 1; }
  for test in "$build"/tests/tst_thermogramviewer* "$build"/tests/tst_tembraevkviewer* \
    "$build"/tests/tst_mainwindow* "$build"/tests/tst_fourkits; do
    [ -f "$test" ] && [ -x "$test" ] || continue
    echo "$(basename "$test") under Xvfb on $DISPLAY"
    QT_QPA_PLATFORM=xcb \
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
      LSAN_OPTIONS=suppressions="$PWD/tests/lsan-qt-platform.supp" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$test" >"$test.xcb.log" 2>&1 || { tail -n 80 "$test.xcb.log"; echo "$(basename "$test") failed under Xvfb"; exit 1; }
  done
)

# The threads of the controller, the transports and the simulator under ThreadSanitizer, then the
# kit panels, the main window, the tools and the four kits end to end, which run real kits in
# their threads beside the GUI (offscreen). Debian's Qt, glib, OpenCV and TBB are not built for
# it; tests/tsan.supp names those libraries only.
tsanbuild=build/tsan
tsan_tests=(tst_tembraevkcommands tst_tembraevklifecycle tst_tembraevklink tst_tembraevksettings
  tst_tembraevkport tst_tembraevksocket tst_tembradevice tst_transportsimulator tst_framebacklog
  tst_kitsimulator tst_kitsimprogram tst_simulatorfaults tst_simulatorpty
  tst_tembraevkviewerconnect tst_tembraevkviewercontrols tst_tembraevkviewerlan
  tst_tembraevkviewerrecording tst_tembraevkviewerresults tst_tembraevkviewerwidget tst_portscanner tst_lankitfinder
  tst_mainwindow tst_mainwindowini tst_mainwindowkits tst_productcalibrationkits tst_registertestwidget
  tst_fourkits)
cmake -S . -B "$tsanbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRA_TSAN=ON -DTEMBRA_BUILD_BENCH=OFF \
  -DTEMBRA_WERROR=ON
cmake --build "$tsanbuild" -j "$jobs" --target tembra-kit-sim "${tsan_tests[@]}"
tsan_regex="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$tsanbuild" --output-on-failure -j "$jobs" -R "$tsan_regex"

# Fuzz the parsers for a bounded time; a crash or sanitizer report fails the run.
fuzzbuild=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEMBRA_SANITIZE=ON -DTEMBRA_FUZZ=ON -DTEMBRA_BUILD_TESTS=OFF -DTEMBRA_BUILD_BENCH=OFF
cmake --build "$fuzzbuild" -j "$jobs" --target fuzzers
seconds=${TEMBRA_FUZZ_SECONDS:-60}
for fuzzer in "$fuzzbuild"/fuzz/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  corpus=$(mktemp -d)
  log=$(mktemp)
  echo "Fuzzing $(basename "$fuzzer") for ${seconds} s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "Fuzzer $(basename "$fuzzer") failed"
    exit 1
  fi
  tail -n 12 "$log"
  rm -rf "$corpus" "$log"
done
echo "All tests and fuzzers passed."
