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

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server picks a free display number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "screenshots: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done

mkdir -p docs/images
# The program's own debug lines are many; they are kept in the log and shown only on failure.
if ! DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY= \
  "$build/docs/screenshots/tembra-screenshots" docs/images >"$work/screenshots.log" 2>&1; then
  tail -n 40 "$work/screenshots.log" >&2
  echo "screenshots: tembra-screenshots failed" >&2
  exit 1
fi
grep '^docs/images/' "$work/screenshots.log"
