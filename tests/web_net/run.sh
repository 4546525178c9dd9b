#!/usr/bin/env bash
# The online link and the game-service requests of a web page, in a real browser: builds
# web_probe.cpp with em++, serves it from a local web server on "localhost", starts a real
# mirvalo-server and two real mirvalo-services (one that lets the page's origin in, one that
# lets nobody in), opens a room with the desktop peer (net::Client over Boost.Asio) and loads the
# page in headless chromium; once with plain servers (ws://, http://) and once with TLS (wss://,
# https://, a throwaway certificate). Passes when the page says "WEBNET PASS" and the desktop
# peer saw the exchange, in both rounds. Every server runs on 127.0.0.1 on a free port and is
# stopped at the end.
#
#   tests/web_net/run.sh [--sanitize] [BUILD_DIR]
#       BUILD_DIR: the native build with the servers and web_net_desktop_peer (default
#       build/release); --sanitize builds the page with AddressSanitizer and UBSan, and a report
#       of either fails the run
#
# Needs emscripten, chromium, openssl and python3 (its http.server serves the page). The emscripten
# system-library cache is a writable copy of Debian's, made once in MIRVALO_EM_CACHE (default
# ~/.cache/mirvalo/emscripten).
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

page_flags=(-O2)
if [ "${1:-}" = "--sanitize" ]; then
    page_flags=(-O1 -g -fsanitize=address,undefined -sALLOW_MEMORY_GROWTH)
    shift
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
for tool in em++ chromium openssl python3; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
browser=
stop_browser() {
    [ -n "$browser" ] || return 0
    kill -- "-$browser" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 -- "-$browser" 2>/dev/null || break
        sleep 0.1
    done
    wait "$browser" 2>/dev/null || true
    browser=
}
cleanup() {
    stop_browser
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
em++ -std=c++20 "${page_flags[@]}" -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wno-sign-conversion -Werror \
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
python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$work/page" \
    >"$work/page-server.log" 2>&1 &
pids+=($!)
wait_for_line "$work/page-server.log" "Serving HTTP" 20
# A throwaway certificate for "localhost", for the TLS round.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
echo "page server and certificate ready in $(elapsed "$t1") s"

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

# One round: the servers (plain or TLS), the desktop peer in its room, the page in chromium.
round() { # NAME TLS(0|1)
    local name=$1 tls=$2 server_port services_port closed_port peer t started ws=ws
    local tls_options=()
    if [ "$tls" = 1 ]; then
        tls_options=(--cert "$work/cert.pem" --key "$work/key.pem")
        ws=wss
    fi
    t=$(seconds)
    server_port=$(free_port)
    "$build/server/mirvalo-server" --listen "127.0.0.1:$server_port" --log-level warn \
        "${tls_options[@]}" >"$work/$name-server.log" 2>&1 &
    pids+=($!)
    start_services "$name-services" --allow-origin "http://localhost:$page_port" \
        "${tls_options[@]}"
    start_services "$name-closed" "${tls_options[@]}"
    services_port=$(port_of "$name-services")
    closed_port=$(port_of "$name-closed")

    "$build/tests/web_net/web_net_desktop_peer" --server "$ws://localhost:$server_port" \
        --ca "$work/cert.pem" --room "$name" --timeout 60 >"$work/$name-peer.log" 2>&1 &
    peer=$!
    wait_for_line "$work/$name-peer.log" "^ready" 20
    started=$(seconds)

    local url="http://localhost:$page_port/index.html?room=$name&tls=$tls"
    url+="&server_port=$server_port&services_port=$services_port&closed_port=$closed_port"
    url+="&refused_port=$(free_port)"
    url+="&run=$$$tls"
    # In a process group of its own: its helper processes end with it.
    setsid chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --ignore-certificate-errors --user-data-dir="$work/$name-profile" \
        --enable-logging=stderr --v=0 "$url" >"$work/$name-chromium.log" 2>&1 &
    browser=$!
    local status=0
    wait_for_line "$work/$name-chromium.log" "WEBNET (PASS|FAIL)" 60 || status=1
    grep -E "web probe:|WEBNET" "$work/$name-chromium.log" |
        sed "s/.*\"\(.*\)\", source.*/$name page: \1/" || true
    grep -q "WEBNET PASS" "$work/$name-chromium.log" || status=1
    stop_browser
    if grep -E "AddressSanitizer|LeakSanitizer|runtime error:" "$work/$name-chromium.log"; then
        status=1
    fi
    # A page that failed does not leave as the peer waits for: it is not waited for then.
    [ "$status" -eq 0 ] || kill "$peer" 2>/dev/null || true
    if ! wait "$peer"; then status=1; fi
    sed "s/^/$name desktop: /" "$work/$name-peer.log"
    echo "$name: servers started in $(python3 -c "print(f'{$started - $t:.1f}')") s," \
        "browser part $(elapsed "$started") s"
    if [ "$status" -ne 0 ]; then
        echo "$name FAILED" >&2
        tail -20 "$work/$name-chromium.log" >&2
        return 1
    fi
}

failed=0
round plain 0 || failed=1
round tls 1 || failed=1
echo "all $(elapsed "$t0") s"
if [ "$failed" -ne 0 ]; then
    echo "FAILED" >&2
    exit 1
fi
echo "passed"
