#!/usr/bin/env bash
# Runs the tests that talk through sockets or a server many times over: a change to them, to the
# client library, the room server or the online harness shows a rare failure here rather than
# later on somebody else's run. A test that fails is not run again; ctest names it at the end.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/repeat-socket-tests.sh [N] [--jobs J] [--preset P]
  N           rounds of every test labelled net or online (default 20); each test runs until
              it fails or has passed N times
  --jobs J    tests side by side (default 4)
  --preset P  the ctest preset (default release); build it first (make build)
A test that fails once is a fault to find: it is not run again, and ctest names it at the end.
TEXT
}
rounds=20 jobs=4 preset=release
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs=$2; shift 2 ;;
        --preset) preset=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        -*) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
        *) rounds=$1; shift ;;
    esac
done
case "$rounds" in
    ''|*[!0-9]*|0) echo "N must be a whole number above 0, not '$rounds'" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
exec ctest --preset "$preset" -L "net|online" --repeat "until-fail:$rounds" -j "$jobs" \
    --output-on-failure
