#!/usr/bin/env bash
# Regenerates the README's pictures in docs/images/: builds tembra-screenshots (Release, into
# build/release, as ./run.sh builds), starts a virtual X server of its own and runs it there; it
# drives the program's real windows against simulated kits on 127.0.0.1 and grabs them.
# Run it again whenever the look of a window changes; CI builds the program but never runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/ensure-deps.sh
ensure_debian_packages "${TEMBRA_BUILD_PACKAGES[@]}" "${TEMBRA_SCREENSHOT_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEMBRA_SANITIZE=OFF \
  -DTEMBRA_BUILD_TESTS=OFF -DTEMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tembra-screenshots

. scripts/waits.sh
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || stop_process "$xvfb_pid" 30 "screenshots: Xvfb" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb "$work" 1920x1200x24 || exit 1

mkdir -p docs/images
# The program's own debug lines are many; they are kept in the log and shown only on failure.
status=0
QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY='' timeout --kill-after=30 900 \
  "$build/docs/screenshots/tembra-screenshots" docs/images >"$work/screenshots.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/screenshots.log" >&2
  if [ "$status" -eq 124 ]; then
    echo "screenshots: tembra-screenshots did not end within 900 s" >&2
  else
    echo "screenshots: tembra-screenshots failed" >&2
  fi
  exit 1
fi
grep '^docs/images/' "$work/screenshots.log"
