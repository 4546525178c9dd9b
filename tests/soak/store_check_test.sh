#!/usr/bin/env bash
# mirvalo-store-check on stores in every state it must tell apart: none, not a database, cut
# short, sound without the settings table yet (a start killed at once), and sound with or without
# a saved game.
set -euo pipefail
check=$1 sim=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { # expect STATUS PATTERN ARGS...
    local want=$1 pattern=$2 out status=0
    shift 2
    out=$("$check" "$@") || status=$?
    [ "$status" = "$want" ] || fail "$* exited $status, not $want: $out"
    grep -q -- "$pattern" <<<"$out" || fail "$* printed $out, without $pattern"
}
expect 1 '"opens":false' --file "$dir/none.db"
printf 'these are not the pages of a database, only words that go on for a while\n%.0s' \
    $(seq 100) >"$dir/words.db"
expect 1 '"ok":false' --file "$dir/words.db"
: >"$dir/new.db"
expect 0 '"games":0,"record":"absent","accepted":true,"ok":true' --file "$dir/new.db"
"$sim" --games 2 --opponents 3 --seed 5 --home "$dir/home" >/dev/null
expect 0 '"record":"empty","accepted":true,"ok":true' --home "$dir/home"
grep -q '"games":2' <<<"$("$check" --home "$dir/home")" || fail "the store does not count 2 games"
cp "$dir/home/settings.db" "$dir/cut.db"
truncate -s 1500 "$dir/cut.db"
expect 1 '"ok":false' --file "$dir/cut.db"
echo "store-check: all cases as expected"
