#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
# Runs apt-get directly as root and through sudo otherwise.
#   --web  also emscripten and chromium, then the web build's libraries (scripts/web-deps.sh),
#          built as the invoking user (the one behind sudo) into that user's cache
set -euo pipefail

web=false
case "${1:-}" in
"") ;;
--web) web=true ;;
-h | --help)
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
*)
    echo "error: unknown option '$1' (see --help)" >&2
    exit 2
    ;;
esac

packages=(
    build-essential cmake ninja-build pkg-config
    libsqlite3-dev libfmt-dev nlohmann-json3-dev libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libboost-dev libboost-system-dev libmsgpack-cxx-dev libssl-dev
    libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-dejavu-core
    xvfb xauth
    dpkg-dev file
    libpq-dev postgresql libsodium-dev libicu-dev
    redis-server libhiredis-dev
    clang libclang-rt-14-dev
)
# The web build: the compiler, the browser its page is checked in, and what building SQLite's
# single source file takes (tclsh).
if $web; then
    packages+=(emscripten chromium tcl)
    # The browser tests drive chromium from node (puppeteer-core from npm); a node that brings
    # its own npm is kept.
    command -v npm >/dev/null || packages+=(nodejs npm)
fi

# The web libraries are built by the user who asked, never by root for them.
build_web_libraries() {
    $web || return 0
    local script
    script="$(dirname "$0")/web-deps.sh"
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        sudo -u "$SUDO_USER" -H env JOBS="${JOBS:-}" bash "$script"
    else
        bash "$script"
    fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    build_web_libraries
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "error: packages are missing (${missing[*]}) and this user is not root and has no sudo" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
build_web_libraries
