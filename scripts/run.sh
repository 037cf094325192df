#!/usr/bin/env bash
# Builds Mivora and runs it against the stand-in clinic server with its demo clinic. Installs what it needs on a
# fresh Debian 12 machine first. The server is started on 127.0.0.1:8470 unless that port is already taken (a
# server left running is then used as it is), and stopped when the application exits.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
host=127.0.0.1
port=8470

bash "$here/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$here/scripts/configure.sh"
# Only what runs: the program, its engine, plugins and application library, and the stand-in server.
cmake --build "$build" --target mivora_program

port_open() {
    (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

server_pid=""
stop_server() {
    if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

if port_open; then
    echo "run.sh: something already listens on $host:$port; using it as the clinic server"
else
    "$build/bin/clinic_server" --demo --host "$host" --port "$port" &
    server_pid=$!
    # The first start seeds the demo clinic, which takes a few seconds.
    for _ in $(seq 1 300); do
        port_open && break
        kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: clinic_server did not start" >&2; exit 1; }
        sleep 0.2
    done
    port_open || { echo "run.sh: clinic_server is not answering on $host:$port" >&2; exit 1; }
fi

export MIVORA_API_BASE="http://$host:$port/"
export MIVORA_MEDIA_BASE="http://$host:$port/"
status=0
"$build/bin/mivora_suite" "$@" || status=$?
exit "$status"
