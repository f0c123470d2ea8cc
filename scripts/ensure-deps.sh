# Sourced by run.sh, test.sh and the scripts in scripts/: installs the Debian packages the build needs when any is missing.
ensure_debian_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# What a normal build of the library, viewer, simulator and tests needs.
TEMBRA_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
  libopencv-dev
)
# What the full test run needs on top: the fuzzers (clang with its sanitizer runtimes), the
# benchmarks, python3 for the palette generator check, and a virtual X server with its query
# tools for the display test under the xcb platform and the check of ./run.sh.
TEMBRA_TEST_PACKAGES=(clang libclang-rt-14-dev libbenchmark-dev python3 xvfb x11-utils)
# What scripts/screenshots.sh needs on top of the build: the virtual X server and a font for the
# windows' texts.
TEMBRA_SCREENSHOT_PACKAGES=(xvfb fonts-dejavu-core)
