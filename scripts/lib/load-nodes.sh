#!/usr/bin/env bash
# Several mirvalo-server nodes on one machine sharing a room directory in a Redis of their own,
# and mirvalo-load against all of them: every room is made through the directory on one node (in
# turn), and the last of its four players asks the next node, which redirects him to the owner.
# Redis (no persistence) and the nodes run on free loopback ports and are stopped afterwards.
# Run through `scripts/load-bench.sh --nodes N`.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/load-bench.sh --nodes N [--rooms R] [--rate M] [--seconds S] [--procs P]
                             [--threads T] [--server-threads W] [--build DIR]
  N nodes (2-8) sharing a Redis room directory on 127.0.0.1, rooms of 4 clients over all of them
  (default: 12,500 rooms, that is 50,000 clients, 1 message per client per second, 30 s,
  5 load processes of 2 threads, 5 workers per node). A quarter of the clients are redirected.
  --build DIR: where the binaries are (default: build/release).
TEXT
}
nodes=3 rooms=12500 rate=1 seconds=30 procs=5 threads=2 server_threads=5
cd "$(dirname "$0")/../.."
build=build/release
while [ $# -gt 0 ]; do
    case "$1" in
        --nodes) nodes=$2; shift 2 ;;
        --rooms) rooms=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --procs) procs=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        --server-threads) server_threads=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
case "$nodes" in [2-8]) ;; *) echo "--nodes must be 2 to 8, not $nodes" >&2; exit 2 ;; esac
for p in server/mirvalo-server tools/load/mirvalo-load; do
    [ -x "$build/$p" ] || { echo "$build/$p is not built (make build)" >&2; exit 1; }
done
command -v redis-server >/dev/null || { echo "redis-server is missing (scripts/install-deps.sh)" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

dir=$(mktemp -d)
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap stop_all EXIT

# All ports bound at once before any is let go, so that no two are the same (perl-base is part
# of every Debian system).
read -r -a ports < <(perl -MIO::Socket::INET -e '
    my @s = map { IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)
                  or die "no free port: $!\n" } 1 .. $ARGV[0];
    print join(" ", map { $_->sockport } @s), "\n"' "$((nodes + 1))")
[ "${#ports[@]}" -eq "$((nodes + 1))" ] || { echo "no free ports" >&2; exit 1; }
redis_port=${ports[$nodes]}
accepting() {
    for _ in $(seq 1 400); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$dir" \
    >"$dir/redis.log" 2>&1 &
pids+=($!)
accepting "$redis_port" || { echo "redis-server did not start" >&2; cat "$dir/redis.log" >&2; exit 1; }

urls=()
for ((n = 0; n < nodes; n++)); do
    url="ws://127.0.0.1:${ports[$n]}"
    "$build/server/mirvalo-server" --listen "127.0.0.1:${ports[$n]}" --threads "$server_threads" \
        --log-level warn --max-per-address 0 --max-connections 19000 \
        --directory "redis://127.0.0.1:$redis_port" --node-id "node-$n" --advertise "$url" \
        2>"$dir/node-$n.log" &
    pids+=($!)
    urls+=("$url")
done
for ((n = 0; n < nodes; n++)); do
    accepting "${ports[$n]}" || { echo "node $n did not start" >&2; cat "$dir/node-$n.log" >&2; exit 1; }
done

servers=$(IFS=,; echo "${urls[*]}")
echo "== mirvalo-load: $((rooms * 4)) clients over $nodes nodes, $rate messages per client per second, ${seconds} s" >&2
status=0
"$build/tools/load/mirvalo-load" --server "$servers" --rooms "$rooms" --rate "$rate" \
    --seconds "$seconds" --procs "$procs" --threads "$threads" --server-pid "${pids[1]}" || status=$?
for ((n = 0; n < nodes; n++)); do
    if [ -s "$dir/node-$n.log" ]; then
        echo "== node $n said:" >&2
        tail -n 20 "$dir/node-$n.log" >&2
    fi
done
exit "$status"
