#!/usr/bin/env bash
# A short load over two nodes sharing a Redis room directory: nothing lost or out of order, and
# the last player of every room, who asks the node that does not own it, is redirected.
set -euo pipefail
build=$1
rooms=6
out=$(bash "$(dirname "$0")/../../scripts/lib/load-nodes.sh" --build "$build" --nodes 2 \
    --rooms "$rooms" --rate 10 --seconds 2 --procs 2 --threads 1 --server-threads 2)
echo "$out"
for want in '"lost":0' '"out_of_order":0' "\"clients_connected\":$((rooms * 4))" \
    "\"redirected\":$rooms" '"servers":2'; do
    echo "$out" | grep -q "$want" || { echo "expected $want"; exit 1; }
done
