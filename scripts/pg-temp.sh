#!/usr/bin/env bash
# A throwaway PostgreSQL server in a folder of its own, for tests and benchmarks: Debian's server
# binaries, listening on 127.0.0.1 at a free port, a random password, nothing outside the folder.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/pg-temp.sh start DIR [--watch PID]
       scripts/pg-temp.sh stop DIR
       scripts/pg-temp.sh --help

start  Creates a PostgreSQL cluster in DIR (made when missing; it must hold no server yet),
       starts it on 127.0.0.1 at a free port and prints its connection string,
       postgresql://mirvalo:PASSWORD@127.0.0.1:PORT/mirvalo, on one line (also kept in
       DIR/conninfo). The user is a superuser, so a test may create databases of its own.
       --watch PID stops the server and removes DIR as soon as process PID has ended, so
       that a test program that dies leaves no server behind.
stop   Stops the server in DIR (fast shutdown) and leaves the folder for the caller to remove.

initdb refuses to run as root: run as root, the server runs as the user "nobody" (override
with PG_TEMP_USER). The binaries are Debian's (/usr/lib/postgresql/VERSION/bin, the newest);
PG_BINDIR names another folder. Packages: postgresql (server), postgresql-client (psql).
Exit status: 0 on success, 1 on failure, 2 on wrong usage, 3 when no PostgreSQL server
binaries are installed.
EOF
}

die() {
    echo "pg-temp.sh: $*" >&2
    exit 1
}

find_bindir() {
    if [ -n "${PG_BINDIR:-}" ]; then
        echo "$PG_BINDIR"
        return
    fi
    local d best
    best=$(for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && echo "$d"; done | sort -V | tail -n 1)
    if [ -z "$best" ] && command -v initdb >/dev/null 2>&1; then
        best=$(dirname "$(command -v initdb)")
    fi
    echo "$best"
}

# Runs a command as the server's user: as root through runuser (or setpriv), else directly.
as_server_user() {
    if [ "$(id -u)" -ne 0 ]; then
        "$@"
    elif command -v runuser >/dev/null 2>&1; then
        runuser -u "$server_user" -- "$@"
    else
        setpriv --reuid="$server_user" --regid="$(id -g "$server_user")" --clear-groups -- "$@"
    fi
}

port_taken() {
    ss -Htln "sport = :$1" 2>/dev/null | grep -q . && return 0
    return 1
}

cmd_start() {
    local dir="$1" watch="$2"
    [ -x "$bindir/initdb" ] && [ -x "$bindir/pg_ctl" ] ||
        { echo "pg-temp.sh: no PostgreSQL server binaries (initdb, pg_ctl) found; install the Debian package postgresql" >&2; exit 3; }
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # The server's user may not be allowed into the caller's folder.
    cd /
    [ -e "$dir/data" ] && die "$dir/data exists already: one server per folder"

    if [ "$(id -u)" -eq 0 ]; then
        id "$server_user" >/dev/null 2>&1 || die "user $server_user does not exist (set PG_TEMP_USER)"
        # The server's user must reach its folder; mktemp makes folders only root can enter.
        chmod 755 "$dir"
        as_server_user test -x "$dir" || die "user $server_user cannot enter $dir (a parent folder is closed to others; give it a folder of its own, such as one mktemp -d made)"
    fi

    local password
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    install -m 600 /dev/null "$dir/password"
    printf '%s\n' "$password" >"$dir/password"
    mkdir "$dir/data"
    touch "$dir/server.log"
    if [ "$(id -u)" -eq 0 ]; then
        chown "$server_user" "$dir/data" "$dir/password" "$dir/server.log"
    fi

    as_server_user "$bindir/initdb" -D "$dir/data" -U mirvalo --pwfile="$dir/password" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; die "initdb failed"; }
    rm -f "$dir/password"

    # Another program may take the port between the look and the start: then try the next one.
    local port="" try
    for try in $(seq 1 20); do
        local candidate=$((20000 + RANDOM % 40000))
        port_taken "$candidate" && continue
        : >"$dir/server.log"
        if as_server_user "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $candidate -c unix_socket_directories=''" \
            start >/dev/null 2>&1; then
            port=$candidate
            break
        fi
        grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/server.log" || break
    done
    if [ -z "$port" ]; then
        tail -n 20 "$dir/server.log" >&2
        die "the server did not start (log: $dir/server.log)"
    fi

    local base="postgresql://mirvalo:$password@127.0.0.1:$port"
    # The password through the environment, not on a command line others may list.
    if ! PGPASSWORD=$password PGCONNECT_TIMEOUT=10 "$bindir/psql" -X -q \
        "postgresql://mirvalo@127.0.0.1:$port/postgres" -c "CREATE DATABASE mirvalo" >/dev/null 2>"$dir/psql.log"; then
        cat "$dir/psql.log" >&2
        as_server_user "$bindir/pg_ctl" -D "$dir/data" -w -m immediate stop >/dev/null 2>&1 || true
        die "could not create the database"
    fi
    echo "$base/mirvalo" >"$dir/conninfo"
    chmod 600 "$dir/conninfo"

    if [ -n "$watch" ]; then
        # Detached from the caller's output, so that a caller reading it is not kept waiting.
        (
            while kill -0 "$watch" 2>/dev/null; do sleep 1; done
            as_server_user "$bindir/pg_ctl" -D "$dir/data" -w -m immediate stop >/dev/null 2>&1 || true
            rm -rf "$dir"
        ) </dev/null >/dev/null 2>&1 &
        echo $! >"$dir/watch.pid"
    fi
    echo "$base/mirvalo"
}

cmd_stop() {
    local dir="$1"
    [ -d "$dir/data" ] || die "no server folder $dir/data"
    if [ -f "$dir/watch.pid" ]; then
        kill "$(cat "$dir/watch.pid")" 2>/dev/null || true
        rm -f "$dir/watch.pid"
    fi
    [ -f "$dir/data/postmaster.pid" ] || return 0
    [ -x "$bindir/pg_ctl" ] || exit 3
    as_server_user "$bindir/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null ||
        die "the server in $dir did not stop"
}

server_user="${PG_TEMP_USER:-nobody}"
bindir=$(find_bindir)

case "${1:-}" in
    -h | --help)
        usage
        ;;
    start)
        [ $# -ge 2 ] || { usage >&2; exit 2; }
        dir="$2"
        shift 2
        watch=""
        while [ $# -gt 0 ]; do
            case "$1" in
                --watch)
                    [ $# -ge 2 ] || { usage >&2; exit 2; }
                    watch="$2"
                    shift 2
                    ;;
                *) usage >&2; exit 2 ;;
            esac
        done
        cmd_start "$dir" "$watch"
        ;;
    stop)
        [ $# -eq 2 ] || { usage >&2; exit 2; }
        cmd_stop "$2"
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac
