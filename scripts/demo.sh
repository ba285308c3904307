#!/usr/bin/env bash
# Starts Ferrovant on a demo environment of its own under the build folder, so a
# newcomer sees the real program without touching their own settings and data.
# Beside it runs the test forms server on 127.0.0.1 (its own demo CA, the seed
# testserver/demo-seed.json, demo user "demo"), stopped by its id at exit.
set -euo pipefail
build="$1"
demo="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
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

# The demo data first: it settles the data folders for the program's own
# folder, which the server's set-up below then writes its addresses into: issuer 1's
# pictures, its publisher, four forms, a forms stock with copies of one (what exists is kept).
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tests/demo_writer" "$build/src/app"

server_bin="$build/testserver/ferrovant-testserver"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    exec 3>&- || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'stop_server; exit 130' INT TERM

if [ -x "$server_bin" ] && command -v openssl >/dev/null; then
  ca="$demo/ca"
  if [ ! -f "$ca/server.pem" ]; then
    mkdir -p "$ca"
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 3650 \
      -subj "/CN=Ferrovant Demo CA" 2>/dev/null
    openssl req "${ec[@]}" -keyout "$ca/server.key" -out "$ca/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' > "$ca/ext.cnf"
    openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
      -out "$ca/server.pem" -days 3650 -extfile "$ca/ext.cnf" 2>/dev/null
  fi
  rm -f "$demo/runtime/server.in" "$demo/runtime/server.out"
  mkfifo "$demo/runtime/server.in"
  "$server_bin" --cert "$ca/server.pem" --key "$ca/server.key" --seed "$here/testserver/demo-seed.json" \
    --files "$demo/files" < "$demo/runtime/server.in" > "$demo/runtime/server.out" &
  server_pid=$!
  # The server lives as long as this descriptor stays open.
  exec 3> "$demo/runtime/server.in"
  ready=""
  for _ in $(seq 1 100); do
    ready="$(grep -m1 'ready https=' "$demo/runtime/server.out" || true)"
    [ -n "$ready" ] && break
    sleep 0.1
  done
  if [ -n "$ready" ]; then
    https_port="$(sed -E 's/.*https=([0-9]+).*/\1/' <<< "$ready")"
    http_port="$(sed -E 's/.*http=([0-9]+).*/\1/' <<< "$ready")"
    "$server_bin" --demo-setup --https-port "$https_port" --http-port "$http_port" --ca "$ca/ca.pem"
    echo "Test forms server: https://127.0.0.1:$https_port (user \"demo\", password \"Demo-Passwort-1\")." >&2
  else
    echo "The test forms server did not start; Ferrovant runs without it." >&2
    stop_server
    server_pid=""
  fi
fi

# The browser engine cannot start its sandbox as root; the program never
# switches it off by itself, so the demo does when it runs as root.
if [ "$(id -u)" = "0" ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
"$build/src/app/Ferrovant" "/IDH~1~" "$@"
