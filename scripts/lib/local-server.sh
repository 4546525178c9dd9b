# Sourced by the scripts that need a server of their own.
# start_local_server BINARY LOG [OPTION...] starts mirvalo-server on a free loopback port with its
# log in LOG, waits for the line that names the port and sets SERVER_PID and SERVER_PORT.
# Every client of these runs comes from 127.0.0.1: the cap on connections per address is off
# unless the options name one.
start_local_server() {
    local binary=$1 log=$2
    shift 2
    local cap=(--max-per-address 0) option
    for option in "$@"; do
        case "$option" in --max-per-address*) cap=() ;; esac
    done
    "$binary" --listen 127.0.0.1:0 --log-level info "${cap[@]}" "$@" 2>"$log" &
    SERVER_PID=$!
    SERVER_PORT=""
    # A generous wait: on a busy machine a sanitizer build starts slowly.
    for _ in $(seq 1 600); do
        SERVER_PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)
        [ -n "$SERVER_PORT" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "the server did not start" >&2
    cat "$log" >&2
    return 1
}
