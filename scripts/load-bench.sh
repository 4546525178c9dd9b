#!/usr/bin/env bash
# Starts mirvalo-server on a free loopback port with its default worker count (one per core),
# runs mirvalo-load against it and prints the load tool's JSON line; the server is stopped
# afterwards.
set -euo pipefail
# Several nodes sharing a room directory in Redis: scripts/lib/load-nodes.sh.
for arg in "$@"; do [ "$arg" = --nodes ] && exec bash "$(dirname "$0")/lib/load-nodes.sh" "$@"; done
usage() {
    cat <<'TEXT'
usage: scripts/load-bench.sh [--rooms N] [--rate R] [--seconds S] [--procs P] [--threads T]
  Rooms of 4 clients against a fresh release-build server on 127.0.0.1 (default: 2500 rooms,
  that is 10,000 clients, 4 messages per client per second, 30 s, 4 load processes of 2 threads).
  --nodes N: N servers sharing a room directory in Redis instead (--nodes 3 --help tells more).
TEXT
}
rooms=2500 rate=4 seconds=30 procs=4 threads=2
while [ $# -gt 0 ]; do
    case "$1" in
        --rooms) rooms=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --procs) procs=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
build=build/release
for p in server/mirvalo-server tools/load/mirvalo-load; do
    [ -x "$build/$p" ] || { echo "$build/$p is not built (make build)" >&2; exit 1; }
done
# Every client is an open file, on both sides: the soft limit goes up to the hard one.
ulimit -n "$(ulimit -Hn)"
source scripts/lib/local-server.sh
log=$(mktemp)
trap 'kill -INT ${SERVER_PID:-} 2>/dev/null; wait ${SERVER_PID:-} 2>/dev/null; rm -f "$log"' EXIT
# The server logs a line per connection, all before the clients start sending.
start_local_server "$build/server/mirvalo-server" "$log" --max-connections 19000
echo "== mirvalo-load: $((rooms * 4)) clients, $rate messages per client per second, ${seconds} s" >&2
"$build/tools/load/mirvalo-load" --server "ws://127.0.0.1:$SERVER_PORT" --rooms "$rooms" --rate "$rate" \
    --seconds "$seconds" --procs "$procs" --threads "$threads" --server-pid "$SERVER_PID"
