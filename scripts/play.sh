#!/usr/bin/env bash
# Starts the game from the release build: the window when there is a display, otherwise a
# headless game watched through its hand history.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ -x "$build/app/mirvalo" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    exec "$build/app/mirvalo" "$@"
fi
if [ -x "$build/app/mirvalo" ]; then
    echo "No display found: playing one headless game instead (see README for the window)." >&2
fi
exec "$build/tools/sim/mirvalo-sim" --games 1 --opponents 3 --trace - "$@"
