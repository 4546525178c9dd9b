#!/usr/bin/env bash
# Builds the Debian packages of the build and checks what each holds and depends on.
set -euo pipefail
build=$1 source=$2 work=$3
IFS=, read -r -a servers <<<"$4"
. "$(dirname "$0")/common.sh"

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb() { echo "$work/${1}_${version}-1_${arch}.deb"; }

# Every expected file is in the package (dpkg-deb -c lists them as ./path).
holds() {
    local package=$1
    shift
    dpkg-deb -c "$package" | awk '{print $6}' | sed 's#^\./##' >"$work/list"
    for f in "$@"; do
        grep -qx "$f" "$work/list" || fail "$(basename "$package") lacks $f"
    done
}

depends() { dpkg-deb -f "$1" Depends; }

game=$(deb mirvalo)
[ -f "$game" ] || fail "no package mirvalo: $(ls "$work")"
mapfile -t pages < <(page_files "$source")
holds "$game" "${game_files[@]}" "${pages[@]}"
for lib in fonts-dejavu-core libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsqlite3-0 libc6; do
    depends "$game" | grep -q "\b$lib\b" || fail "mirvalo does not depend on $lib: $(depends "$game")"
done
dpkg-deb -c "$game" | grep -q "/etc/" && fail "mirvalo installs into /etc"

for name in "${servers[@]}"; do
    package=$(deb "$name")
    [ -f "$package" ] || fail "no package $name: $(ls "$work")"
    mapfile -t files < <(server_files "$name")
    holds "$package" "${files[@]}"
    depends "$package" | grep -q "\blibc6\b" || fail "$name has no library dependencies"
    depends "$package" | grep -q "sdl" && fail "$name depends on SDL: $(depends "$package")"
    mkdir -p "$work/$name"
    dpkg-deb -e "$package" "$work/$name/control"
    grep -qx "/etc/mirvalo/$name.conf" "$work/$name/control/conffiles" ||
        fail "$name does not keep /etc/mirvalo/$name.conf as a configuration file"
    for script in postinst prerm postrm; do
        [ -x "$work/$name/control/$script" ] || fail "$name has no $script"
        sh -n "$work/$name/control/$script" || fail "the $script of $name is no valid shell"
    done
    grep -q "systemd-sysusers $name.conf" "$work/$name/control/postinst" ||
        fail "the postinst of $name does not make its user"
done
echo "packages: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
