#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite,
# runs the threaded tests under ThreadSanitizer, then fuzzes the parsers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
. scripts/waits.sh
. scripts/private-home.sh
ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}" "${TEMBRA_TEST_PACKAGES[@]}"

# Nothing of the run may reach the user's home, whatever else the user runs meanwhile: the whole
# run takes a home of its own here, CTest gives every test one below it and the scripts make
# theirs. Another program's writes to the user's home are none of the run's business.
use_private_home build/home

jobs=$(nproc)
. scripts/stages.sh
trap 'stage_report; stage_cleanup' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The stages start as soon as what they need is built, beside each other: the other trees are
# built at low priority while the AddressSanitizer tree builds and its tests run, so they take
# the cores those leave idle (links, moc, tests that wait on timers or sockets) and never slow
# them much, also on two cores. Every background stage has a time limit, and its output is shown
# when it ends; a failure there fails the run.
build=build/asan
asan_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRA_SANITIZE=ON -DTEMBRA_WERROR=ON
  cmake --build "$build" -j "$jobs"
}
asan_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

# The viewer's widget tests and the four-kit end-to-end test once more under a real X server,
# through the xcb platform plugin, its fonts, pixmaps and window manager-less windows. Each test
# has an Xvfb of its own, which picks a free display number itself and is stopped on any exit:
# on a shared screen the tests' windows would lie over each other, and a test that grabs what
# its window shows or counts its repaints would see another's. A few run at a time, the longest
# first, each with a home and a log of its own (shown when it fails) and CTest's time limit. One
# of them keeps about one core busy, the rest of its time waits on the kits' frames and timers:
# half as many as cores, but two on a machine of two cores, which one alone leaves half idle.
xcb_jobs=$(((jobs + 1) / 2))
[ "$xcb_jobs" -ge 2 ] || xcb_jobs=2
xcb_reruns() {
  declare -A running=()
  # Waits for one running test; a failure shows its log and stops the others.
  reap() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local test=${running[$pid]}
    unset "running[$pid]"
    if [ "$status" -ne 0 ]; then
      kill "${!running[@]}" 2>/dev/null || true
      tail -n 80 "$test.xcb.log"
      if [ "$status" -eq 124 ]; then
        echo "$(basename "$test") did not end within 1200 s under Xvfb"
      else
        echo "$(basename "$test") failed under Xvfb"
      fi
      exit 1
    fi
    echo "$(basename "$test") passed under Xvfb"
  }
  for test in "$build"/tests/tst_fourkits "$build"/tests/tst_tembraevkviewer* "$build"/tests/tst_mainwindow* \
    "$build"/tests/tst_thermogramviewer*; do
    [ -f "$test" ] && [ -x "$test" ] || continue
    [ "${#running[@]}" -lt "$xcb_jobs" ] || reap
    name=$(basename "$test")
    (
      work=$(mktemp -d)
      xvfb_pid=""
      trap '[ -z "$xvfb_pid" ] || stop_process "$xvfb_pid" 30 "test.sh: Xvfb for $name" || true; rm -rf "$work"' EXIT
      start_xvfb "$work" 1920x1200x24 || exit 1
      timeout 60 xdpyinfo >/dev/null || { echo "Xvfb is not answering on $DISPLAY"; exit 1; }
      echo "$name under Xvfb on $DISPLAY"
      use_private_home "$build/xcb-homes/$name"
      # The programs paint without OpenGL. The platform's GLX support would load Mesa's software
      # driver, which on some processors (its look at AMD Zen's cache layout) keeps a block that
      # LeakSanitizer reports once the driver is unloaded at exit, where no suppression can name it.
      export QT_XCB_GL_INTEGRATION=none QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS=suppressions="$PWD/tests/lsan-qt-platform.supp" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      timeout --kill-after=30 1200 "$test" &
      test_pid=$!
      # Stopped beside a failed one: the test ends with it.
      trap 'stop_process "$test_pid" 60 "$name under Xvfb" || true; exit 143' TERM
      wait "$test_pid"
    ) >"$test.xcb.log" 2>&1 </dev/null &
    running[$!]=$test
  done
  while [ "${#running[@]}" -gt 0 ]; do
    reap
  done
}

# The threads of the controller, the transports and the simulator under ThreadSanitizer, then the
# kit panels, the main window, the tools and the four kits end to end, which run real kits in
# their threads beside the GUI (offscreen). Debian's Qt, glib, OpenCV and TBB are not built for
# it. tests/tsan.supp names no Qt library under race:, so it still sees races between our own
# threads; tsan_plantedrace passes only when it reports the race planted in it. The test in
# tsan_broad_tests still shows a hand-off through Qt under it and runs with tests/tsan-broad.supp,
# which says why.
tsanbuild=build/tsan
tsan_tests=(tsan_plantedrace tst_invokeandwait tst_passbudget tst_kitconnection tst_tembraevkcommands tst_tembraevklink tst_tembraevksettings
  tst_tembraevkport tst_tembraevksocket tst_tembradevice tst_transportsimulator
  tst_kitsimulator tst_kitsimprogram tst_simulatorfaults tst_simulatorpty
  tst_tembraevkviewerconnect tst_tembraevkviewercontrols tst_tembraevkviewerlan
  tst_tembraevkviewerresults tst_tembraevkviewerwidget tst_portscanner tst_lankitfinder
  tst_mainwindow tst_productcalibrationkits tst_registertestwidget tst_framebacklog tst_tembraevklifecycle
  tst_mainwindowini tst_mainwindowkits tst_tembraevkviewerrecording)
tsan_broad_tests=(tst_fourkits)
# A longer history lets more of a report's earlier accesses be traced back to a suppressed frame.
# The tree gives each test its options and suppressions, so both lists run in one CTest run,
# the longest tests of either first.
tsan_options="halt_on_error=1 second_deadlock_stack=1 history_size=7"
tsan_build() {
  cmake -S . -B "$tsanbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRA_TSAN=ON -DTEMBRA_BUILD_BENCH=OFF \
    -DTEMBRA_WERROR=ON -DTEMBRA_TSAN_OPTIONS="$tsan_options" \
    -DTEMBRA_TSAN_BROAD_TESTS="$(IFS=';'; echo "${tsan_broad_tests[*]}")"
  cmake --build "$tsanbuild" -j "$jobs" --target tembra-kit-sim "${tsan_tests[@]}" "${tsan_broad_tests[@]}"
}
tsan_run_tests() {
  local tsan_regex
  tsan_regex="^($(IFS='|'; echo "${tsan_tests[*]}|${tsan_broad_tests[*]}"))\$"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$tsanbuild" --output-on-failure -j "$jobs" -R "$tsan_regex"
}

# Fuzz the parsers for a bounded time; a crash or sanitizer report fails the run.
fuzzbuild=build/fuzz
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEMBRA_SANITIZE=ON -DTEMBRA_FUZZ=ON -DTEMBRA_BUILD_TESTS=OFF -DTEMBRA_BUILD_BENCH=OFF
  cmake --build "$fuzzbuild" -j "$jobs" --target fuzzers
}
fuzzing() {
  local seconds=${TEMBRA_FUZZ_SECONDS:-60} fuzzer corpus log
  for fuzzer in "$fuzzbuild"/fuzz/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
    corpus=$(mktemp -d)
    log=$(mktemp)
    echo "Fuzzing $(basename "$fuzzer") for ${seconds} s"
    if ! timeout --kill-after=30 $((seconds + 600)) "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      "$corpus" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "Fuzzer $(basename "$fuzzer") failed or did not end within $((seconds + 600)) s"
      exit 1
    fi
    tail -n 12 "$log"
    rm -rf "$corpus" "$log"
  done
}
stage_in_background -n "TSan build" tsan_build
stage_in_background -n "fuzz build" fuzz_build
stage "ASan build" asan_build
stage_finish_ended
# ./run.sh itself, on a virtual display: it builds, starts both programs and stops them together.
# Started once the ASan tree is built, so that its own limit for the build is not spent waiting
# for that build's cores.
stage_in_background -n "run check" scripts/check-run.sh
stage_in_background "Xvfb reruns" xcb_reruns
stage "ASan tests" asan_tests
stage_finish_ended
stage_finish "fuzz build" 7200
stage_in_background fuzzing fuzzing
stage_finish "TSan build" 7200
stage "TSan tests" tsan_run_tests
stage_finish fuzzing 1200
stage_finish "Xvfb reruns" 3600
stage_finish "run check" 7200
echo "All tests and fuzzers passed."
