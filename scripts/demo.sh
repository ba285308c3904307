#!/usr/bin/env bash
# Starts Ferrovant on a demo environment of its own under the build folder, so a
# newcomer sees the real program without touching their own settings and data.
# Beside it runs the test forms server on 127.0.0.1 (its own demo CA, the seed
# testserver/demo-seed.json, demo user "demo", its changes kept in the demo folder),
# stopped by its id at exit.
#
#   demo.sh BUILD DEMO [ARGUMENTS...]   sets up and starts the program (ARGUMENTS go to it)
#   demo.sh --setup-only BUILD DEMO     sets up only: prints "demo ready https=P http=Q" once the
#                                       server listens, and keeps it until standard input closes
#                                       (the tests run the demo's own set-up this way)
set -euo pipefail
setup_only=""
if [ "${1:-}" = "--setup-only" ]; then
  setup_only=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [--setup-only] BUILD DEMO [ARGUMENTS...]" >&2
  exit 2
fi
# The two folders are ours; what follows them is the program's. A user gives
# them as the shell takes them (relative, with blanks): the programs below run
# with settings and data folders named from here, so both become absolute.
build="$(cd "$1" && pwd)" || { echo "no build folder: $1" >&2; exit 2; }
mkdir -p "$2"
demo="$(cd "$2" && pwd)"
shift 2
here="$(cd "$(dirname "$0")/.." && pwd)"
program_folder="$build/src/app"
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

# The demo data first: issuer 1's pictures, its publisher, five forms, a forms stock with
# copies of one, and the packages of the forms the seed offers (what exists is kept). It
# and the server's set-up below settle the data folder as the program in its own folder
# does, so both write where the program reads.
seed="$here/testserver/demo-seed.json"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tests/demo_writer" "$program_folder" "$demo/files" "$seed"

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
    # openssl talks on both streams; what it says belongs in a log, not on the terminal.
    log="$ca/openssl.log"
    {
      openssl req -x509 "${ec[@]}" -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 3650 -subj "/CN=Ferrovant Demo CA"
      openssl req "${ec[@]}" -keyout "$ca/server.key" -out "$ca/server.csr" -subj "/CN=127.0.0.1"
      printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' > "$ca/ext.cnf"
      openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
        -out "$ca/server.pem" -days 3650 -extfile "$ca/ext.cnf"
    } > "$log" 2>&1 || { echo "The demo CA could not be made (see $log)." >&2; exit 1; }
  fi
  rm -f "$demo/runtime/server.in" "$demo/runtime/server.out"
  mkfifo "$demo/runtime/server.in"
  # The server keeps what was bought and moved in the demo folder, as the program keeps
  # its side in its data folder: a second run finds both as the first left them.
  "$server_bin" --cert "$ca/server.pem" --key "$ca/server.key" --seed "$seed" \
    --files "$demo/files" --state "$demo/server-state.json" < "$demo/runtime/server.in" > "$demo/runtime/server.out" &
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
    "$server_bin" --demo-setup --program-folder "$program_folder" \
      --https-port "$https_port" --http-port "$http_port" --ca "$ca/ca.pem"
    echo "Test forms server: https://127.0.0.1:$https_port (user \"demo\", password \"Demo-Passwort-1\")." >&2
  else
    echo "The test forms server did not start; Ferrovant runs without it." >&2
    stop_server
    server_pid=""
  fi
fi

if [ -n "$setup_only" ]; then
  if [ -z "$server_pid" ]; then
    echo "demo set-up failed: no test forms server" >&2
    exit 1
  fi
  echo "demo ready https=$https_port http=$http_port"
  # The caller ends the server by closing our input.
  cat > /dev/null || true
  exit 0
fi

# The browser engine cannot start its sandbox as root; the program never
# switches it off by itself, so the demo does when it runs as root.
if [ "$(id -u)" = "0" ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
"$program_folder/Ferrovant" "/IDH~1~" "$@"
