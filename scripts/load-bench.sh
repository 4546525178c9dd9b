#!/usr/bin/env bash
# Starts mirvalo-server on a free loopback port with its default worker count (one per core),
# runs mirvalo-load against it and prints the load tool's JSON line; the server is stopped
# afterwards. With --workers the server runs that many workers pinned to as many cores, the load
# tool on other cores, and one line of figures is printed per run; --compare runs the same loads
# against a build of another commit too, turn about, for figures side by side.
set -euo pipefail
# Several nodes sharing a room directory in Redis: scripts/lib/load-nodes.sh.
for arg in "$@"; do [ "$arg" = --nodes ] && exec bash "$(dirname "$0")/lib/load-nodes.sh" "$@"; done
usage() {
    cat <<'TEXT'
usage: scripts/load-bench.sh [--rooms N] [--rate R] [--seconds S] [--procs P] [--threads T]
                             [--workers W [--clients LIST] [--repeat K] [--compare REV]
                              [--server-cores LIST] [--load-cores LIST]]
  Rooms of 4 clients against a fresh release-build server on 127.0.0.1 (default: 2500 rooms,
  that is 10,000 clients, 4 messages per client per second, 30 s, 4 load processes of 2 threads).
  --workers W     the server with W worker threads, pinned (taskset) to cores 1..W, the load
                  tool to the next 8 cores; prints one line per run: clients, latency p50/p99/max
                  in ms, lost and out of order, and the 1-minute load average before and after
  --clients LIST  client counts to run, comma-separated (default: from --rooms), each a multiple of 4
  --repeat K      runs of each count (default 1)
  --server-cores LIST, --load-cores LIST
                  other cores (taskset's lists) than 1..W and the next 8
  --compare REV   also a release build of commit REV (built once into build/compare-HASH from
                  git archive; its CMake configure needs the same packages as this tree), run
                  turn about with this build, both measured by this build's load tool
  --nodes N       N servers sharing a room directory in Redis instead (--nodes 3 --help tells more).
TEXT
}
rooms=2500 rate=4 seconds=30 procs=4 threads=2
workers="" clients="" repeat=1 compare="" server_cores="" load_cores=""
while [ $# -gt 0 ]; do
    case "$1" in
        --rooms) rooms=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --procs) procs=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        --workers) workers=$2; shift 2 ;;
        --clients) clients=$2; shift 2 ;;
        --repeat) repeat=$2; shift 2 ;;
        --compare) compare=$2; shift 2 ;;
        --server-cores) server_cores=$2; shift 2 ;;
        --load-cores) load_cores=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
if [ -z "$workers" ] && { [ -n "$clients$compare$server_cores$load_cores" ] || [ "$repeat" != 1 ]; }; then
    echo "--clients, --repeat, --compare and the cores go with --workers" >&2
    exit 2
fi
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

if [ -z "$workers" ]; then
    # The server logs a line per connection, all before the clients start sending.
    start_local_server "$build/server/mirvalo-server" "$log" --max-connections 19000
    echo "== mirvalo-load: $((rooms * 4)) clients, $rate messages per client per second, ${seconds} s" >&2
    "$build/tools/load/mirvalo-load" --server "ws://127.0.0.1:$SERVER_PORT" --rooms "$rooms" \
        --rate "$rate" --seconds "$seconds" --procs "$procs" --threads "$threads" \
        --server-pid "$SERVER_PID"
    exit
fi

case "$workers" in '' | *[!0-9]* | 0) echo "--workers wants a count of 1 or more" >&2; exit 2 ;; esac
cores=$(nproc)
if [ $((workers + 2)) -gt "$cores" ]; then
    echo "--workers $workers leaves no core for the load tool on this machine ($cores cores)" >&2
    exit 2
fi
last_load=$((workers + 8 < cores - 1 ? workers + 8 : cores - 1))
[ -n "$server_cores" ] || server_cores="1-$workers"
[ -n "$load_cores" ] || load_cores="$((workers + 1))-$last_load"
[ -n "$clients" ] || clients=$((rooms * 4))

builds=("$build")
names=("this")
if [ -n "$compare" ]; then
    hash=$(git rev-parse --verify --quiet "$compare^{commit}") ||
        { echo "--compare: no commit $compare" >&2; exit 2; }
    short=${hash:0:10}
    other=build/compare-$short
    if [ ! -x "$other/server/mirvalo-server" ]; then
        src=$(mktemp -d)
        trap 'kill -INT ${SERVER_PID:-} 2>/dev/null; wait ${SERVER_PID:-} 2>/dev/null; rm -f "$log"; rm -rf "$src"' EXIT
        echo "== building mirvalo-server of $short in $other" >&2
        git archive "$hash" | tar -x -C "$src"
        cmake -S "$src" -B "$other" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$other.log" 2>&1 ||
            { echo "configuring $short failed, see $other.log" >&2; exit 1; }
        cmake --build "$other" -j4 --target mirvalo-server >>"$other.log" 2>&1 ||
            { echo "building $short failed, see $other.log" >&2; exit 1; }
    fi
    builds+=("$other")
    names+=("$short")
fi

# One run: prints "build clients p50 p99 max lost out-of-order load-before load-after".
run_one() {
    local server=$1 name=$2 n=$3 out before after
    taskset -c "$server_cores" "$server/server/mirvalo-server" --listen 127.0.0.1:0 \
        --log-level warn --max-per-address 0 --max-connections 19000 --threads "$workers" \
        2>"$log" &
    SERVER_PID=$!
    SERVER_PORT=""
    for _ in $(seq 1 200); do
        SERVER_PORT=$(ss -Hltnp 2>/dev/null | sed -n "s/.*127\.0\.0\.1:\([0-9]*\) .*pid=$SERVER_PID,.*/\1/p" | head -n1)
        [ -n "$SERVER_PORT" ] && break
        sleep 0.05
    done
    [ -n "$SERVER_PORT" ] || { echo "the server of $name did not start" >&2; cat "$log" >&2; exit 1; }
    before=$(cut -d' ' -f1 /proc/loadavg)
    out=$(taskset -c "$load_cores" "$build/tools/load/mirvalo-load" \
        --server "ws://127.0.0.1:$SERVER_PORT" --rooms $((n / 4)) --rate "$rate" \
        --seconds "$seconds" --procs "$procs" --threads "$threads" --server-pid "$SERVER_PID") || true
    after=$(cut -d' ' -f1 /proc/loadavg)
    kill -INT "$SERVER_PID"
    wait "$SERVER_PID" || true
    SERVER_PID=""
    python3 -c '
import json, sys
name, before, after = sys.argv[1:4]
text = sys.stdin.read().strip()
if not text:
    print(f"{name:<12} the load tool gave no figures {before:>6}")
    sys.exit(0)
d = json.loads(text)
l = d["latency_ms"]
print("%-12s %7d %9.2f %9.2f %9.2f %6d %4d %6s %6s" % (name, d["clients_connected"], l["p50"],
      l["p99"], l["max"], d["lost"], d["out_of_order"], before, after))
' "$name" "$before" "$after" <<<"$out"
}

echo "== $workers worker(s) on cores $server_cores, the load tool on $load_cores;" \
    "$rate messages per client per second, ${seconds} s a run" >&2
printf '%-12s %7s %9s %9s %9s %6s %4s %6s %6s\n' build clients p50_ms p99_ms max_ms lost ooo \
    load0 load1
for n in ${clients//,/ }; do
    for _ in $(seq 1 "$repeat"); do
        for i in "${!builds[@]}"; do
            run_one "${builds[$i]}" "${names[$i]}" "$n"
        done
    done
done
