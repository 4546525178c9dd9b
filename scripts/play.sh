#!/usr/bin/env bash
# Starts the game from the release build in a window. Without a display there is nothing to
# show it on: one line says so and what to do.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
    echo "Usage: scripts/play.sh [GAME OPTIONS]   (make play PLAY_ARGS='GAME OPTIONS')"
    echo "Starts build/release/app/mirvalo in a window with the options given; the game's own:"
    exec build/release/app/mirvalo --help
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "make play: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it on a desktop, set DISPLAY, or try 'xvfb-run make play'." >&2
    exit 1
fi
exec build/release/app/mirvalo "$@"
