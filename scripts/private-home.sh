# shellcheck shell=bash
# Sourced by test.sh and scripts/check-run.sh. use_private_home DIR empties DIR and makes it the
# home and XDG folders of this shell and what it starts, so that what the programs write there
# (settings, caches, runtime files) never reaches the user's own home. CTest gives each test such
# a home in tests/CMakeLists.txt.
use_private_home() {
  [ -n "$1" ] || { echo "use_private_home: no folder given" >&2; return 1; }
  local home
  home=$(realpath -m -- "$1")
  rm -rf -- "$home"
  mkdir -p -- "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
  # The user's desktop session stays out of it too.
  unset DBUS_SESSION_BUS_ADDRESS
}
