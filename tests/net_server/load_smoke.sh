#!/usr/bin/env bash
# Starts a server on a free port, runs a short load against it and checks the load's verdict.
set -euo pipefail
server=$1
load=$2
source "$(dirname "$0")/../../scripts/lib/local-server.sh"
log=$(mktemp)
trap 'kill -INT ${SERVER_PID:-} 2>/dev/null; wait ${SERVER_PID:-} 2>/dev/null; rm -f "$log"' EXIT
start_local_server "$server" "$log" --threads 2
pid=$SERVER_PID
status=0
out=$("$load" --server "ws://127.0.0.1:$SERVER_PORT" --rooms 2 --rate 10 --seconds 2 --server-pid "$pid") || status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "the load tool failed ($status)"; cat "$log"; exit 1; }
echo "$out" | grep -q '"lost":0' && echo "$out" | grep -q '"out_of_order":0' && echo "$out" | grep -q '"clients_connected":8'
kill -INT $pid
wait $pid
trap - EXIT
rm -f "$log"
