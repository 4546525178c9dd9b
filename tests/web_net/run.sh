#!/usr/bin/env bash
# The online link and the game-service requests of a web page, in a real browser: builds
# web_probe.cpp with em++, serves it from a local web server on "localhost", starts a real
# mirvalo-server and two real mirvalo-services (one that lets the page's origin in, one that
# lets nobody in), opens a room with the desktop peer (net::Client over Boost.Asio) and loads the
# page in headless chromium. Passes when the page says "WEBNET PASS" and the desktop peer saw
# the exchange. Every server runs on 127.0.0.1 on a free port and is stopped at the end.
#
#   tests/web_net/run.sh [BUILD_DIR]     (default build/release: the native build with the
#                                         servers and web_net_desktop_peer)
#
# Needs emscripten, chromium and python3 (its http.server serves the page). The emscripten
# system-library cache is a writable copy of Debian's, made once in MIRVALO_EM_CACHE (default
# ~/.cache/mirvalo/emscripten).
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$source_dir/build/release}" && pwd)
for program in "$build/server/mirvalo-server" "$build/services/mirvalo-services" \
    "$build/tests/web_net/web_net_desktop_peer"; do
    if [ ! -x "$program" ]; then
        echo "error: $program is not built (cmake --build --preset release)" >&2
        exit 2
    fi
done
for tool in em++ chromium python3; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
browser=
cleanup() {
    if [ -n "$browser" ]; then
        kill -- "-$browser" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 -- "-$browser" 2>/dev/null || break
            sleep 0.1
        done
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

seconds() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$(seconds) - $1:.1f}')"; }
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Waits until FILE has a line matching PATTERN; fails after SECONDS.
wait_for_line() {
    local file=$1 pattern=$2 limit=$3 start
    start=$(date +%s)
    until grep -qE "$pattern" "$file" 2>/dev/null; do
        if [ $(($(date +%s) - start)) -ge "$limit" ]; then
            echo "error: no \"$pattern\" in $(basename "$file") within $limit s" >&2
            cat "$file" >&2 || true
            return 1
        fi
        sleep 0.1
    done
}

# The emscripten cache: Debian's is frozen, so a copy of ours is used.
export EM_CACHE=${MIRVALO_EM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirvalo/emscripten}
export EM_FROZEN_CACHE=
export NODE_PATH=/usr/share/nodejs
if [ ! -d "$EM_CACHE/sysroot" ]; then
    mkdir -p "$(dirname "$EM_CACHE")"
    cp -a /usr/share/emscripten/cache "$EM_CACHE"
fi

# The page. msgpack is header-only: only its headers are taken from the system.
t0=$(seconds)
mkdir -p "$work/include" "$work/page"
ln -s /usr/include/msgpack.hpp /usr/include/msgpack "$work/include/"
em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wno-sign-conversion -Werror \
    -I"$source_dir" -isystem "$work/include" -DMSGPACK_NO_BOOST \
    "$here/web_probe.cpp" \
    "$source_dir"/net/{wire,client,link,link_web,sockets_web,page_address,page_address_web,view}.cpp \
    "$source_dir"/services/{http_address,http_fetch}.cpp \
    -lwebsocket.js -sFETCH -sEXIT_RUNTIME=0 -o "$work/page/web_probe.js"
cat >"$work/page/index.html" <<'EOF'
<!doctype html>
<html><head><meta charset="utf-8"><title>web probe</title></head>
<body><script src="web_probe.js"></script></body></html>
EOF
echo "page built in $(elapsed "$t0") s"

t1=$(seconds)
page_port=$(free_port)
server_port=$(free_port)
python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$work/page" \
    >"$work/page-server.log" 2>&1 &
pids+=($!)
"$build/server/mirvalo-server" --listen "127.0.0.1:$server_port" --log-level warn \
    >"$work/server.log" 2>&1 &
pids+=($!)
start_services() { # NAME, then options
    local name=$1
    shift
    "$build/services/mirvalo-services" --listen 127.0.0.1:0 --db "sqlite:$work/$name.db" \
        --pwhash-limits min --log-level warn "$@" >"$work/$name.log" 2>&1 &
    pids+=($!)
}
port_of() { # the port the service NAME printed
    wait_for_line "$work/$1.log" "^listening on" 20
    sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/$1.log"
}
start_services services --allow-origin "http://localhost:$page_port"
start_services closed
services_port=$(port_of services)
closed_port=$(port_of closed)
wait_for_line "$work/page-server.log" "Serving HTTP" 20

"$build/tests/web_net/web_net_desktop_peer" --server "ws://127.0.0.1:$server_port" --room web \
    --timeout 60 >"$work/peer.log" 2>&1 &
peer=$!
wait_for_line "$work/peer.log" "^ready" 20

url="http://localhost:$page_port/index.html?room=web&server_port=$server_port"
url+="&services_port=$services_port&closed_port=$closed_port&run=$$"
t2=$(seconds)
# In a process group of its own: its helper processes end with it.
setsid chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 "$url" \
    >"$work/chromium.log" 2>&1 &
browser=$!
status=0
wait_for_line "$work/chromium.log" "WEBNET (PASS|FAIL)" 60 || status=1
grep -E "web probe:|WEBNET" "$work/chromium.log" | sed 's/.*"\(.*\)", source.*/page: \1/' || true
grep -q "WEBNET PASS" "$work/chromium.log" || status=1
# A page that failed does not leave as the peer waits for: it is not waited for then.
[ "$status" -eq 0 ] || kill "$peer" 2>/dev/null || true
if ! wait "$peer"; then status=1; fi
sed 's/^/desktop: /' "$work/peer.log"
echo "servers started in $(python3 -c "print(f'{$t2 - $t1:.1f}')") s, browser part $(elapsed "$t2") s, all $(elapsed "$t0") s"
if [ "$status" -ne 0 ]; then
    echo "FAILED" >&2
    tail -20 "$work/chromium.log" >&2
    exit 1
fi
echo "passed"
