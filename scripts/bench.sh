#!/usr/bin/env bash
# Runs every benchmark of the release build and prints its figures, then the simulator's speed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
for b in engine/engine_bench table/table_bench sdl/sdl_bench sdl/game_bench services/services_bench; do
    if [ -x "$build/bench/$b" ]; then
        echo "== $b"
        "$build/bench/$b"
    else
        echo "== $b: not built (configure with -DMIRVALO_BENCH=ON)" >&2
    fi
done
if [ -x "$build/bench/services/services_bench" ]; then
    echo "== services/services_bench --pg (PostgreSQL through scripts/pg-temp.sh)"
    "$build/bench/services/services_bench" --pg || [ $? -eq 3 ]   # 3: no PostgreSQL installed
fi
echo "== bench/online/online_bench (online games per CPU second, in process and over sockets)"
"$build/bench/online/online_bench"
if [ -x "$build/bench/nodes/nodes_bench" ]; then
    echo "== bench/nodes/nodes_bench (joins on the room's node and sent on from another, over Redis)"
    "$build/bench/nodes/nodes_bench"
fi
echo "== bench/web/web-bench.mjs (the web build in headless chromium; desktop figure: sdl/game_bench above)"
if [ -f build/web/mirvalo.wasm ] && [ -d tests/web/node_modules ]; then
    node bench/web/web-bench.mjs
else
    echo "== bench/web: no web build or no tests/web/node_modules (make web; npm ci in tests/web)" >&2
fi
echo "== mirvalo-sim --games 2000 --opponents 4 --seed 1"
"$build/tools/sim/mirvalo-sim" --games 2000 --opponents 4 --seed 1
echo "== scripts/levels-bench.sh (Strong and Easy each against three Normal, 20,000 games each)"
scripts/levels-bench.sh --build "$build"
echo "== scripts/load-bench.sh (10,000 clients against a local mirvalo-server)"
scripts/load-bench.sh
