#!/usr/bin/env bash
# Starts a server on a free port, runs a short load against it and checks the load's verdict.
set -euo pipefail
server=$1
load=$2
log=$(mktemp)
"$server" --listen 127.0.0.1:0 --threads 2 --log-level info 2>"$log" &
pid=$!
trap 'kill -INT $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$log"' EXIT
port=""
# A generous wait: on a busy machine a sanitizer build starts slowly.
for _ in $(seq 1 600); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || { echo "the server did not start"; cat "$log"; exit 1; }
status=0
out=$("$load" --server "ws://127.0.0.1:$port" --rooms 2 --rate 10 --seconds 2 --server-pid "$pid") || status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "the load tool failed ($status)"; cat "$log"; exit 1; }
echo "$out" | grep -q '"lost":0' && echo "$out" | grep -q '"out_of_order":0' && echo "$out" | grep -q '"clients_connected":8'
kill -INT $pid
wait $pid
trap - EXIT
rm -f "$log"
