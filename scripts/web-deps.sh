#!/usr/bin/env bash
# Builds the libraries of the web build for WebAssembly: SDL2 (only the parts the game uses),
# SDL2_ttf, SDL2_image, SDL2_mixer, freetype and SQLite, from Debian's own source packages of
# the versions installed on this machine. Built once into a cache outside the clone, keyed by
# those versions and the emscripten version; later runs find it and return at once.
#
#   scripts/web-deps.sh            build what is missing, then print the libraries' folder
#   scripts/web-deps.sh --prefix   only print the folder the libraries go to
#   scripts/web-deps.sh --em-cache only print emscripten's library cache folder
#
# Runs as the invoking user; apt-get fetches the sources with a private list of its own, so it
# needs no root. JOBS sets the build's parallelism (default: the cores this process may use).
set -Eeuo pipefail

usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
}

mode=build
case "${1:-}" in
"") ;;
--prefix) mode=prefix ;;
--em-cache) mode=em-cache ;;
-h | --help)
    usage
    exit 0
    ;;
*)
    echo "error: unknown option '$1' (see --help)" >&2
    exit 2
    ;;
esac

# Changing how a library is built changes this number, so that the next run builds afresh.
recipe=1
# Binary package whose source package is built, one for each library.
dev_packages=(libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libfreetype-dev
    libsqlite3-dev)

for tool in emcc emcmake cmake ninja dpkg-query apt-get; do
    if ! command -v "$tool" >/dev/null; then
        echo "error: $tool is missing; run scripts/install-deps.sh --web first" >&2
        exit 1
    fi
done

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/mirvalo-web"
em_version=$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\).*/\1/p')
declare -A source_of version_of
key_text="recipe $recipe emscripten $em_version"
for p in "${dev_packages[@]}"; do
    line=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$p" 2>/dev/null) || {
        echo "error: $p is not installed; run scripts/install-deps.sh --web first" >&2
        exit 1
    }
    source_of[$p]=${line% *}
    version_of[$p]=${line#* }
    key_text+=" $line"
done
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix="$cache_root/libs-$key"
em_cache="$cache_root/emscripten-$em_version"

case $mode in
prefix)
    echo "$prefix"
    exit 0
    ;;
em-cache)
    echo "$em_cache"
    exit 0
    ;;
esac

if [ -f "$prefix/done" ]; then
    echo "web libraries: up to date in $prefix"
    echo "$prefix"
    exit 0
fi

jobs=${JOBS:-$(nproc)}
started=$(date +%s)
step() { echo "[web-deps $(($(date +%s) - started))s] $*"; }
work="$cache_root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$cache_root"
# A failed build keeps its log and no half-made folder is taken for a finished one.
failed() {
    local log
    log=$(ls -t "$work"/*.log 2>/dev/null | head -n1)
    [ -n "$log" ] && tail -n 20 "$log" >&2
    echo "error: the web libraries failed to build; logs in $work" >&2
}
trap failed ERR

# Emscripten's own libraries (libc, libc++, ...): Debian's copy is frozen, a private copy can
# build the variants the game needs.
if [ ! -f "$em_cache/ready" ]; then
    step "copying emscripten's library cache (about 750 MB) to $em_cache"
    rm -rf "$em_cache"
    cp -r /usr/share/emscripten/cache "$em_cache"
    touch "$em_cache/ready"
fi
export EM_CACHE="$em_cache"
# Empty, not 0: emscripten takes any value as set.
export EM_FROZEN_CACHE=
export NODE_PATH=/usr/share/nodejs

step "fetching the Debian sources: ${source_of[*]}"
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
shopt -s nullglob
apt_sources=(/etc/apt/sources.list.d/*.sources)
shopt -u nullglob
if [ ${#apt_sources[@]} -eq 0 ]; then
    echo "error: no /etc/apt/sources.list.d/*.sources to take the source packages' origin from" >&2
    exit 1
fi
sed 's/^Types:.*/Types: deb-src/' "${apt_sources[@]}" >"$apt_dir/sources.sources"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.sources" -o Dir::Etc::SourceParts=/nonexistent
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -q)
# As root apt hands downloads to an unprivileged user, who cannot write into a user's cache.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update >"$work/apt-update.log" 2>&1
mkdir -p "$work/src"
for p in "${dev_packages[@]}"; do
    (cd "$work/src" && apt-get "${apt_opts[@]}" source "${source_of[$p]}=${version_of[$p]}") \
        >>"$work/apt-source.log" 2>&1
done
src_dir() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

emcmake_build() {
    local name=$1 source=$2
    shift 2
    step "building $name"
    emcmake cmake -S "$source" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1
    cmake --build "$work/build-$name" --parallel "$jobs" >>"$work/$name.log" 2>&1
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1
}

emcmake_build freetype "$(src_dir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# Only what the game calls: a window, events, rendering, sound and timers.
emcmake_build sdl2 "$(src_dir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF

emcmake_build sdl2-ttf "$(src_dir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2TTF_SAMPLES=OFF

# PNG only (stb_image), and saving screenshots.
emcmake_build sdl2-image "$(src_dir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=ON \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF

# The game's sounds are WAV only.
emcmake_build sdl2-mixer "$(src_dir libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON

# Debian ships SQLite's full tree; its amalgamation is made with the host's compiler and tclsh,
# then compiled once for the web.
step "building sqlite"
sqlite_src=$(src_dir sqlite3)
mkdir -p "$work/build-sqlite" "$prefix/include" "$prefix/lib"
(
    cd "$work/build-sqlite"
    "$sqlite_src/configure" --disable-tcl >"$work/sqlite.log" 2>&1
    make -j "$jobs" sqlite3.c >>"$work/sqlite.log" 2>&1
    emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 -c sqlite3.c \
        -o sqlite3.o >>"$work/sqlite.log" 2>&1
    emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
)

printf '%s\n' "$key_text" >"$prefix/done"
rm -rf "$work"
step "web libraries ready in $prefix"
echo "$prefix"
