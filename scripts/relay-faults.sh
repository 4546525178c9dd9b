#!/usr/bin/env bash
# The relay under faults: while rooms of well-behaved clients play (with churn) against one
# release-build mirvalo-server on a free loopback port, mirvalo-faults throws connections at it
# round after round that vanish with a reset, stay half-open (silent TCP, a WebSocket request
# cut short, a frame stopped in the middle, a seated player gone silent), never read while a
# partner sends to them, send bursts of malformed frames many at once, or sit alone in rooms
# filling them with big buffered calls until refused. Prints one JSON line:
# what the playing rooms lost, how the server ended each kind of fault, and its memory and open
# connections before, during and after.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/relay-faults.sh [--seconds S] [--rooms N] [--clients C] [--server-threads T]
  S seconds (default 120, at most 1800) of N rooms of 4 playing clients (default 500: 2,000
  clients, 2 messages/s each, 5 % churn per minute) beside C faulty connections per kind and
  round (default 200). The server keeps its defaults (heartbeat 15 s, handshake 5 s, 1 MiB
  queued per connection) and T worker threads (default 3); everything runs under nice 10.
  Exit status 0 when the rooms lost nothing and kept their order, the server ended every faulty
  connection within 30 s, every slow reader's partner stayed, every hoarder was refused and
  stayed, and the server's open connections came back to the playing clients.
TEXT
}
seconds=120 rooms=500 clients=200 server_threads=3
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --rooms) rooms=$2; shift 2 ;;
        --clients) clients=$2; shift 2 ;;
        --server-threads) server_threads=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
case "$seconds" in ''|*[!0-9]*) echo "--seconds wants whole seconds" >&2; exit 2 ;; esac
if [ "$seconds" -lt 60 ] || [ "$seconds" -gt 1800 ]; then
    echo "--seconds must be between 60 and 1800" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
build=${MIRVALO_BUILD:-build/release}
for p in server/mirvalo-server tools/load/mirvalo-load tools/load/mirvalo-faults; do
    [ -x "$build/$p" ] || { echo "$build/$p is not built (make build)" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"
source scripts/lib/local-server.sh
log=$(mktemp)
load_out=$(mktemp)
faults_out=$(mktemp)
cleanup() {
    [ -z "${LOAD_PID:-}" ] || kill "$LOAD_PID" 2>/dev/null || true
    [ -z "${SAMPLER_PID:-}" ] || kill "$SAMPLER_PID" 2>/dev/null || true
    [ -z "${SERVER_PID:-}" ] || { kill -INT "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; } || true
    rm -f "$log" "$load_out" "$faults_out" "${samples:-}"
}
trap cleanup EXIT
start_local_server "$build/server/mirvalo-server" "$log" --threads "$server_threads"
renice -n 10 -p "$SERVER_PID" >/dev/null
rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$SERVER_PID/status"; }
# Open sockets of the server less the listening one: its connections.
conns() { echo $(( $(find "/proc/$SERVER_PID/fd" -lname 'socket:*' 2>/dev/null | wc -l) - 1 )); }

players=$((rooms * 4))
echo "== relay faults: $players playing clients, $clients faulty connections per kind and round, ${seconds} s" >&2
timeout --signal=INT $((seconds + 180)) nice -n 10 "$build/tools/load/mirvalo-load" \
    --server "ws://127.0.0.1:$SERVER_PORT" --server-pid "$SERVER_PID" --rooms "$rooms" --rate 2 \
    --seconds "$seconds" --procs 1 --threads 2 --churn 5 --buffered-limit 8 >"$load_out" &
LOAD_PID=$!
for _ in $(seq 1 1200); do
    [ "$(conns)" -ge "$players" ] && break
    sleep 0.1
done
sleep 2
rss_before=$(rss)
conns_before=$(conns)
# The fault rounds start until a minute before the playing ends; the last one then has the
# time it needs to see its connections ended.
fault_seconds=$((seconds - 60))
[ "$fault_seconds" -ge 1 ] || fault_seconds=1
samples=$(mktemp)
( while kill -0 "$SERVER_PID" 2>/dev/null; do echo "$(rss) $(conns)"; sleep 1; done ) >"$samples" &
SAMPLER_PID=$!
faults_status=0
nice -n 10 "$build/tools/load/mirvalo-faults" --port "$SERVER_PORT" --seconds "$fault_seconds" \
    --clients "$clients" --drop-within 30 >"$faults_out" || faults_status=$?
# What the server still holds of the faults once its own timeouts (heartbeat 15 s) have run.
for _ in $(seq 1 300); do
    [ "$(conns)" -le "$conns_before" ] && break
    sleep 0.1
done
rss_after=$(rss)
conns_after=$(conns)
load_status=0
wait "$LOAD_PID" || load_status=$?
LOAD_PID=""
kill "$SAMPLER_PID" 2>/dev/null || true
SAMPLER_PID=""
rss_max=$(awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }' "$samples")
conns_max=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$samples")
python3 - "$load_out" "$faults_out" "$load_status" "$faults_status" "$rss_before" "$rss_after" \
    "$rss_max" "$conns_before" "$conns_after" "$conns_max" "$seconds" <<'PY'
import json, sys
def load(path):
    try:
        return json.load(open(path))
    except Exception:
        return None
l, f = load(sys.argv[1]), load(sys.argv[2])
ls, fs = int(sys.argv[3]), int(sys.argv[4])
rss_before, rss_after, rss_max = map(int, sys.argv[5:8])
conns_before, conns_after, conns_max = map(int, sys.argv[8:11])
summary = {
    "seconds": int(sys.argv[11]),
    "playing_clients": l["rooms"] * 4 if l else None,
    "playing": None if not l else {
        "sent": l["messages_sent"], "delivered": l["messages_delivered"], "lost": l["lost"],
        "out_of_order": l["out_of_order"], "failures": l["failures"], "left": l["left"],
        "joined": l["joined"], "p99_ms": l["latency_ms"]["p99"], "max_ms": l["latency_ms"]["max"]},
    "faults": f,
    "server_rss_kb": {"before": rss_before, "max": rss_max, "after": rss_after},
    "server_connections": {"before": conns_before, "max": conns_max, "after": conns_after},
}
ok = (l is not None and f is not None and ls == 0 and fs == 0 and l["lost"] == 0
      and l["out_of_order"] == 0 and conns_after <= conns_before)
summary["ok"] = ok
print(json.dumps(summary))
sys.exit(0 if ok else 3)
PY
