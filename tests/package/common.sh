# Shared by the package tests: the files the game installs, and failing with a reason.
app_id=org.example.mirvalo.Mirvalo

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The game's files, relative to the root of an installation with the prefix /usr.
game_files=(
    usr/bin/mirvalo
    usr/bin/mirvalo-sim
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/48x48/apps/$app_id.png"
    "usr/share/icons/hicolor/64x64/apps/$app_id.png"
    "usr/share/icons/hicolor/128x128/apps/$app_id.png"
    "usr/share/icons/hicolor/256x256/apps/$app_id.png"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
)

# A server's files, likewise.
server_files() {
    local name=$1
    echo "usr/bin/$name"
    echo "usr/lib/systemd/system/$name.service"
    echo "usr/lib/sysusers.d/$name.conf"
    echo "etc/mirvalo/$name.conf"
}

# The shipped pages, when the tree has them.
page_files() {
    local source=$1
    [ -d "$source/pages" ] || return 0
    (cd "$source/pages" && find . -type f | sed 's#^\./#usr/share/mirvalo/pages/#' | sort)
}
