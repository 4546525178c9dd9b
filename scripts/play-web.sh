#!/usr/bin/env bash
# Serves the web build (build/web) on this machine and prints its address.
#   scripts/play-web.sh [--listen HOST:PORT]   default 127.0.0.1:8031
set -euo pipefail

listen=127.0.0.1:8031
while [ $# -gt 0 ]; do
    case "$1" in
    --listen)
        [ $# -ge 2 ] || { echo "error: --listen wants HOST:PORT" >&2; exit 2; }
        listen=$2
        shift 2
        ;;
    --listen=*)
        listen=${1#--listen=}
        shift
        ;;
    -h | --help)
        sed -n '2,3p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "error: unknown option '$1' (see --help)" >&2
        exit 2
        ;;
    esac
done
host=${listen%:*}
port=${listen##*:}
if [ -z "$host" ] || ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -gt 65535 ]; then
    echo "error: --listen wants HOST:PORT, for example 127.0.0.1:8031, not '$listen'" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)/build/web"
if [ ! -f "$root/index.html" ] || [ ! -f "$root/mirvalo.wasm" ]; then
    echo "error: no web build in $root: run 'make web' first" >&2
    exit 1
fi
echo "Mirvalo in the browser: http://$listen/  (Ctrl+C ends)"
exec python3 -m http.server --bind "$host" --directory "$root" "$port"
