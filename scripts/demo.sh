#!/usr/bin/env bash
# Starts Ferrovant on a demo environment of its own under the build folder, so a
# newcomer sees the real program without touching their own settings and data.
set -euo pipefail
build="$1"
demo="$2"
mkdir -p "$demo/config" "$demo/data" "$demo/tmp"
export XDG_CONFIG_HOME="$demo/config"
export XDG_DATA_HOME="$demo/data"
export TMPDIR="$demo/tmp"
exec "$build/src/app/Ferrovant" "/IDH~1~" "$@"
