#!/usr/bin/env bash
# The computer levels measured by the simulator: one Strong seat against three Normal ones and
# one Easy seat against three Normal ones, four-player games, the games of each match-up spread
# over a few processes. Prints one JSON line: each match-up's wins of the measured seat with
# their 95 % interval, and the Strong decisions' time.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/levels-bench.sh [--games N] [--jobs J] [--seed S] [--max-minutes M] [--build DIR]
  --games N        games per match-up (default 20000)
  --jobs J         simulators side by side (default: the cores, at most 8)
  --seed S         seed of the first game (default 1); the parts deal games of their own
  --max-minutes M  a part still running after M minutes is cut off (default 30)
  --build DIR      the build holding mirvalo-sim (default build/release)
The measured seat is seat 0, which with --levels plays as a computer player; a fair share is
25 %. Targets: Strong at least 40 % of the games, Easy at most 15 %, the Strong decision's 99th
percentile at most 5 ms. The simulators run under nice -n 10. Exit status 0 when every target
is met and no game got stuck.
TEXT
}
games=20000 jobs="" seed=1 max_minutes=30 build=build/release
while [ $# -gt 0 ]; do
    case "$1" in
        --games) games=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --max-minutes) max_minutes=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
if [ -z "$jobs" ]; then
    jobs=$(nproc 2>/dev/null || echo 2)
    [ "$jobs" -le 8 ] || jobs=8
fi
[ "$jobs" -ge 1 ] || jobs=1
cd "$(dirname "$0")/.."
sim=$build/tools/sim/mirvalo-sim
[ -x "$sim" ] || { echo "$sim is not built (make build)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mirvalo-levels-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
export BENCH_SIM=$sim BENCH_WORK=$work BENCH_LIMIT=$((max_minutes * 60))

# The parts: match-up, games, first seed. Seeds of the parts lie far apart.
: >"$work/parts"
for level in strong easy; do
    for ((p = 0; p < jobs; ++p)); do
        n=$((games / jobs + (p < games % jobs ? 1 : 0)))
        [ "$n" -gt 0 ] && echo "$level $p $n $((seed + p * 10000019))" >>"$work/parts"
    done
done
run_part() {
    local level=$1 part=$2 n=$3 s=$4 status=0
    timeout "$BENCH_LIMIT" nice -n 10 "$BENCH_SIM" --games "$n" --opponents 3 --seed "$s" \
        --levels "$level,normal,normal,normal" >"$BENCH_WORK/$level-$part" \
        2>"$BENCH_WORK/err-$level-$part" || status=$?
    [ "$status" = 0 ] || echo "part $level $part: exit status $status" >>"$BENCH_WORK/err-$level-$part"
}
export -f run_part
xargs -P "$jobs" -L 1 bash -c 'run_part "$@"' _ <"$work/parts"

field() { sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" <<<"$1"; }
# A match-up's figures over its parts. The 99th percentile is the largest of the parts' (each
# part holds an equal share of the games, so the whole run's lies at or below it); the median
# is the parts' median.
matchup() {
    local level=$1 played=0 wins=0 stuck=0 p99=0 p50s=() decisions=0
    for f in "$work/$level"-*; do
        local line
        line=$(head -n 1 "$f")
        local g
        g=$(field "$line" games)
        [ -n "$g" ] || continue
        played=$((played + g))
        wins=$((wins + $(sed -n 's/.*"wins_by_seat":\[\([0-9]*\).*/\1/p' <<<"$line")))
        stuck=$((stuck + $(field "$line" stuck)))
        decisions=$((decisions + $(field "$line" decisions)))
        p99=$(awk -v a="$p99" -v b="$(field "$line" p99)" 'BEGIN { print (b > a ? b : a) }')
        p50s+=("$(field "$line" p50)")
    done
    local p50
    p50=$(printf '%s\n' "${p50s[@]:-0}" | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }')
    awk -v level="$level" -v w="$wins" -v n="$played" -v stuck="$stuck" -v d="$decisions" \
        -v p50="$p50" -v p99="$p99" 'BEGIN {
        z = 1.959963984540054; p = n ? w / n : 0
        c = n ? (p + z * z / (2 * n)) / (1 + z * z / n) : 0
        h = n ? z * sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n) : 0
        printf "\"%s\":{\"games\":%d,\"wins\":%d,\"win_rate\":%.4f,\"ci95\":[%.4f,%.4f],\"stuck\":%d", level, n, w, p, c - h, c + h, stuck
        if (level == "strong") printf ",\"decisions\":%d,\"decision_ms_p50\":%s,\"decision_ms_p99\":%s", d, p50, p99
        printf "}"
    }'
}
for f in "$work"/err-*; do
    [ -s "$f" ] && head -n 5 "$f" >&2
done
strong=$(matchup strong)
easy=$(matchup easy)
seconds=$(($(date +%s) - started))
ok=$(awk -v s="$strong" -v e="$easy" -v games="$games" 'BEGIN {
    ok = 1
    if (match(s, /"win_rate":[0-9.]+/)) sr = substr(s, RSTART + 11, RLENGTH - 11); else ok = 0
    if (match(s, /"decision_ms_p99":[0-9.]+/)) sp = substr(s, RSTART + 18, RLENGTH - 18); else ok = 0
    if (match(e, /"win_rate":[0-9.]+/)) er = substr(e, RSTART + 11, RLENGTH - 11); else ok = 0
    if (match(s, /"games":[0-9]+/)) sg = substr(s, RSTART + 8, RLENGTH - 8)
    if (match(e, /"games":[0-9]+/)) eg = substr(e, RSTART + 8, RLENGTH - 8)
    if (s ~ /"stuck":[1-9]/ || e ~ /"stuck":[1-9]/) ok = 0
    if (sg != games || eg != games) ok = 0
    if (sr < 0.40 || er > 0.15 || sp > 5) ok = 0
    print ok ? "true" : "false"
}')
echo "{\"games_per_matchup\":$games,\"players\":4,\"jobs\":$jobs,$strong,$easy,\"targets\":{\"strong_win_rate_min\":0.40,\"easy_win_rate_max\":0.15,\"strong_decision_ms_p99_max\":5},\"seconds\":$seconds,\"ok\":$ok}"
[ "$ok" = true ]
