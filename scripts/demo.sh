#!/usr/bin/env bash
# Starts Ferrovant on a demo environment of its own under the build folder, so a
# newcomer sees the real program without touching their own settings and data.
set -euo pipefail
build="$1"
demo="$2"
mkdir -p "$demo/config" "$demo/data" "$demo/tmp" "$demo/runtime"
chmod 700 "$demo/runtime"
export XDG_CONFIG_HOME="$demo/config"
export XDG_DATA_HOME="$demo/data"
export TMPDIR="$demo/tmp"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$demo/runtime}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running Ferrovant without a screen (offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
# The demo data: issuer 1's pictures, its publisher, four forms, a forms stock
# with copies of one. What exists already is kept.
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tests/demo_writer" "$build/src/app"
exec "$build/src/app/Ferrovant" "/IDH~1~" "$@"
