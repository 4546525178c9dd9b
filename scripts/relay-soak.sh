#!/usr/bin/env bash
# The relay under churn: 10,000 clients in rooms of four against one release-build
# mirvalo-server on a free loopback port for M minutes, while a share of the clients leaves every
# minute and newcomers take their seats on new connections. Prints one JSON line: lost,
# out-of-order, latency and the server's memory at the start and the end of the run.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/relay-soak.sh [--minutes M] [--rooms N] [--rate R] [--churn P] [--server-threads T]
                             [--procs P] [--buffered-limit B]
  M minutes (default 1, at most 30) of N rooms of 4 clients (default 2500: 10,000 clients),
  R messages per client per second (default 2: remote calls to all, every 8th buffered for
  the first B=8 buffered calls of each client, every 10th a property change), P percent of the
  clients leaving per minute (default 5), each replaced by a newcomer joining the same room.
  The server runs T worker threads (default 3) and the load P processes of one thread (default
  3), both under nice 10. The server's memory is taken once a second from /proc: "start" after
  a quarter of the run (at most 60 s, when every client's buffered calls are in), "end" when
  sending stops. Exit status 0 when nothing was lost or reordered and the memory at the end is
  within 10 % of the start.
TEXT
}
minutes=1 rooms=2500 rate=2 churn=5 server_threads=3 procs=3 buffered_limit=8
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) minutes=$2; shift 2 ;;
        --rooms) rooms=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        --churn) churn=$2; shift 2 ;;
        --server-threads) server_threads=$2; shift 2 ;;
        --procs) procs=$2; shift 2 ;;
        --buffered-limit) buffered_limit=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
case "$minutes" in ''|*[!0-9.]*) echo "--minutes wants a number" >&2; exit 2 ;; esac
if ! awk -v m="$minutes" 'BEGIN { exit !(m > 0 && m <= 30) }'; then
    echo "--minutes must be above 0 and at most 30" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
build=${MIRVALO_BUILD:-build/release}
for p in server/mirvalo-server tools/load/mirvalo-load; do
    [ -x "$build/$p" ] || { echo "$build/$p is not built (make build)" >&2; exit 1; }
done
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
# Every client is an open file, on both sides: the soft limit goes up to the hard one.
ulimit -n "$(ulimit -Hn)"
source scripts/lib/local-server.sh
log=$(mktemp)
out=$(mktemp)
cleanup() {
    [ -z "${SERVER_PID:-}" ] || { kill -INT "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; } || true
    rm -f "$log" "$out"
}
trap cleanup EXIT
start_local_server "$build/server/mirvalo-server" "$log" --threads "$server_threads" \
    --max-connections 19000
renice -n 10 -p "$SERVER_PID" >/dev/null
echo "== relay soak: $((rooms * 4)) clients, $rate messages/s each, $churn % churn per minute, ${minutes} min" >&2
status=0
# Bounded: the run, the meeting of all rooms and the closing round, with room to spare.
timeout --signal=INT $((seconds + 240)) nice -n 10 "$build/tools/load/mirvalo-load" \
    --server "ws://127.0.0.1:$SERVER_PORT" --server-pid "$SERVER_PID" --rooms "$rooms" \
    --rate "$rate" --seconds "$seconds" --procs "$procs" --threads 1 --churn "$churn" \
    --buffered-every 8 --buffered-limit "$buffered_limit" --properties-every 10 >"$out" || status=$?
if [ ! -s "$out" ]; then
    echo "{\"ok\":false,\"error\":\"the load tool printed nothing (status $status)\"}"
    exit 1
fi
python3 - "$out" "$minutes" "$status" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
rss = j.get("server_rss_kb", {})
growth = j.get("server_rss_growth_percent")
ok = (int(sys.argv[3]) == 0 and j["lost"] == 0 and j["out_of_order"] == 0
      and growth is not None and abs(growth) <= 10)
print(json.dumps({
    "ok": ok,
    "minutes": float(sys.argv[2]),
    "clients": j["rooms"] * 4,
    "connections": j["clients"],
    "left": j["left"],
    "joined": j["joined"],
    "sent": j["messages_sent"],
    "expected": j["messages_expected"],
    "delivered": j["messages_delivered"],
    "lost": j["lost"],
    "out_of_order": j["out_of_order"],
    "unexpected": j["unexpected"],
    "unresolved": j["unresolved"],
    "failures": j["failures"],
    "p50_ms": j["latency_ms"]["p50"],
    "p99_ms": j["latency_ms"]["p99"],
    "max_ms": j["latency_ms"]["max"],
    "max_join_ms": j["max_join_ms"],
    "server_rss_start_kb": rss.get("start"),
    "server_rss_end_kb": rss.get("end"),
    "server_rss_max_kb": rss.get("max"),
    "server_rss_growth_percent": growth,
    "server_rss_kb_per_minute": rss.get("per_minute"),
}))
sys.exit(0 if ok else 3)
PY
