#!/usr/bin/env bash
# The browser tests: the web build (build/web) in Debian's headless chromium against the real
# servers and the real desktop app of the native build (build/release). Installs the test's npm
# packages (npm ci) first; every server runs on 127.0.0.1 on a free port and is stopped by its
# test. Then runs tests/web_net/run.sh, the online link of a page on its own.
#
#   tests/web/run.sh [--only PATTERN]   PATTERN: run only the tests whose name matches
#
# Needs `make web` and `cmake --build --preset release` done (make test-web does both).
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
only=()
if [ "${1:-}" = "--only" ]; then
    [ $# -ge 2 ] || { echo "error: --only wants a pattern" >&2; exit 2; }
    only=(--test-name-pattern "$2")
    shift 2
fi
[ $# -eq 0 ] || { echo "error: unknown option '$1' (see --help)" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
for file in "$source_dir/build/web/index.html" "$source_dir/build/web/mirvalo.wasm" \
    "$source_dir/build/release/app/mirvalo" "$source_dir/build/release/server/mirvalo-server" \
    "$source_dir/build/release/services/mirvalo-services"; do
    [ -e "$file" ] || { echo "error: $file is not built (make web; make build)" >&2; exit 2; }
done
[ -x /usr/bin/chromium ] || { echo "error: chromium is not installed" >&2; exit 2; }

(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
# One file at a time, its tests one after the other: each starts its own browser and servers.
failed=0
for file in "$here"/*.test.mjs; do
    node --test "${only[@]}" "$file" || failed=1
done
[ "$failed" -eq 0 ] || { echo "FAILED: the browser tests" >&2; exit 1; }
if [ ${#only[@]} -eq 0 ]; then
    bash "$source_dir/tests/web_net/run.sh" "$source_dir/build/release"
fi
