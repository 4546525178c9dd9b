#!/usr/bin/env bash
# Installs the build into a scratch root laid out as the packages lay it out (DESTDIR, prefix
# /usr), checks what landed where, and starts the installed programs from there.
set -euo pipefail
build=$1 source=$2 work=$3
IFS=, read -r -a servers <<<"$4"
. "$(dirname "$0")/common.sh"

rm -rf "$work"
mkdir -p "$work"
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"

expected=("${game_files[@]}")
for name in "${servers[@]}"; do mapfile -t -O ${#expected[@]} expected < <(server_files "$name"); done
mapfile -t -O ${#expected[@]} expected < <(page_files "$source")
for f in "${expected[@]}"; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
for f in $(page_files "$source"); do
    cmp -s "$root/$f" "$source/pages/${f#usr/share/mirvalo/pages/}" || fail "$f differs from the tree's"
done

# The menu entry starts the program and shows the icon that is installed.
desktop=$root/usr/share/applications/$app_id.desktop
grep -qx "Exec=mirvalo" "$desktop" || fail "the menu entry does not start mirvalo"
grep -qx "Icon=$app_id" "$desktop" || fail "the menu entry names another icon"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metadata names another menu entry"
# The checkers of the desktop's own tools, where they are installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the menu entry is not valid"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/metainfo.log" ||
        fail "the metadata is not valid: $(cat "$work/metainfo.log")"
fi

# Each unit starts the installed program with the installed configuration, as its own user.
for name in "${servers[@]}"; do
    unit=$root/usr/lib/systemd/system/$name.service
    grep -qx "ExecStart=/usr/bin/$name --listen \${LISTEN} \$OPTIONS" "$unit" ||
        fail "$name.service does not start /usr/bin/$name with its options"
    grep -qx "EnvironmentFile=/etc/mirvalo/$name.conf" "$unit" ||
        fail "$name.service does not read /etc/mirvalo/$name.conf"
    grep -qx "User=_$name" "$unit" || fail "$name.service does not run as _$name"
    grep -q "^u _$name " "$root/usr/lib/sysusers.d/$name.conf" || fail "no user _$name is declared"
    port=27031
    [ "$name" = mirvalo-services ] && port=27032
    grep -qx "LISTEN=127.0.0.1:$port" "$root/etc/mirvalo/$name.conf" ||
        fail "$name does not listen on 127.0.0.1:$port by default"

    # The default options, as the unit passes them, are taken by the installed server.
    (
        set -a
        . "$root/etc/mirvalo/$name.conf"
        set +a
        log=$work/$name.log
        # shellcheck disable=SC2086 # split like systemd's $OPTIONS
        "$root/usr/bin/$name" --listen 127.0.0.1:0 $OPTIONS >"$log" 2>&1 &
        pid=$!
        for _ in $(seq 100); do
            grep -q "listening on" "$log" && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        grep -q "listening on" "$log" || { kill "$pid" 2>/dev/null; fail "$name did not start: $(cat "$log")"; }
        kill -TERM "$pid"
        wait "$pid" || fail "$name did not stop cleanly: $(cat "$log")"
    )
done

# The installed game runs from its installed place, and the consent page's privacy-policy link
# opens the installed page (a headless run records the address instead of opening it).
home=$work/home
status=0
"$root/usr/bin/mirvalo" --headless --exit-after 2000 --home "$home" --log-file "$work/game.log" \
    --input "$(dirname "$0")/privacy_link.txt" >"$work/game.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed game exited with $status: $(cat "$work/game.out")"
[ -n "$(ls -A "$home" 2>/dev/null)" ] || fail "the installed game kept nothing in its home"
if grep -Ei "pages .*not found|not opening the address" "$work/game.log"; then
    fail "the installed game did not find its pages"
fi
page=$root/usr/share/mirvalo/pages/privacy-policy.html
if grep "privacy-policy.html" "$work/game.log" | grep -vqF "$page"; then
    fail "the installed game opened a privacy policy other than $page"
fi
echo "installed into $root; the game and ${servers[*]} run from there"
