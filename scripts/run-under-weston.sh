#!/usr/bin/env bash
# run-under-weston.sh PROGRAM ARGS...: runs a test program on Wayland, under a
# headless weston of its own that ends with it. The program's exit code is
# this script's.
set -uo pipefail

runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=wayland-fv-$$
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
cleanup() {
  kill "$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston's socket did not come up" >&2; exit 1; }

XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" FV_TEST_PLATFORM=wayland "$@"
