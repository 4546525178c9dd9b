#!/usr/bin/env bash
# Plays many offline games with the simulator, spread over the cores: every number of opponents
# (1-4) with every combination of the three rule switches, each once plainly and once reloading
# the saved game every few turns (--resume-every). With --online, online games in process
# instead: 2-4 people, with and without computer players in the empty seats, with and without
# people leaving, with and without lost connections, every rule combination. Prints one JSON line: games, stuck games, invariant
# violations (online also disagreements between tables) and games per CPU second.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/sim-soak.sh [--online [--no-drops]] [--games N] [--jobs J] [--seed S]
                           [--chunk G] [--max-minutes M] [--build DIR] [--keep]
  --online         online games (mirvalo-sim --online, in process), dealt over 192 tables:
                   2-4 people x with or without --fill x --leave-rate 0 or 0.03 x the rule
                   switches x --drop-rate 0 or 0.02; a problem line names the game's seed and
                   the command replaying it
  --no-drops       online: the 96 tables without lost connections only
  --games N        games in all (default 20000), dealt evenly over the 64 tables: opponents
                   1-4 x FEUER, SCHIEBEN, SpezialPlayerLost each 0 or 1 x with or without
                   --resume-every (1, 3, 7 or 13 turns)
  --jobs J         simulators side by side (default: nproc)
  --seed S         seed of the first run (default 1); every run gets a seed of its own
  --chunk G        games per simulator run at most (default 5000)
  --max-minutes M  start no new run after M minutes (default 60); the summary says so
  --build DIR      the build holding mirvalo-sim (default build/release)
  --keep           keep the runs' outputs (their folder is named on stderr)
Run it with nice -n 10 while others work. Exit status 0 only when every game was played and
none got stuck or broke a rule.
TEXT
}
games=20000 jobs="" seed=1 chunk=5000 max_minutes=60 build=build/release keep=0 online=0 drops=1
while [ $# -gt 0 ]; do
    case "$1" in
        --online) online=1; shift ;;
        --no-drops) drops=0; shift ;;
        --games) games=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --chunk) chunk=$2; shift 2 ;;
        --max-minutes) max_minutes=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
[ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -ge 1 ] || jobs=1
[ "$chunk" -ge 1 ] || chunk=1
cd "$(dirname "$0")/.."
sim=$build/tools/sim/mirvalo-sim
[ -x "$sim" ] || { echo "$sim is not built (make build)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mirvalo-sim-soak.XXXXXX")
if [ "$keep" = 1 ]; then
    echo "sim-soak: outputs in $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi
started=$(date +%s)
export SOAK_SIM=$sim SOAK_WORK=$work SOAK_DEADLINE=$((started + max_minutes * 60)) SOAK_ONLINE=$online

# The runs: table by table, each table's games cut into chunks; seeds far apart, so that no two
# runs deal the same games.
cells=64
[ "$online" = 1 ] && cells=$((drops == 1 ? 192 : 96))
: >"$work/runs"
run=0
for ((c = 0; c < cells; ++c)); do
    n=$((games / cells + (c < games % cells ? 1 : 0)))
    while [ "$n" -gt 0 ]; do
        g=$((n < chunk ? n : chunk))
        echo "$run $c $g $((seed + run * 1000003))" >>"$work/runs"
        n=$((n - g))
        run=$((run + 1))
    done
done

# One run: its JSON line (or a line saying why there is none) into out-RUN.
run_one() {
    local run=$1 cell=$2 n=$3 s=$4
    local opp=$((cell % 4 + 1)) rules=$((cell / 4 % 8)) resume=$((cell / 32))
    local args=(--games "$n" --opponents "$opp" --seed "$s"
        --rules "FEUER=$((rules & 1)),SCHIEBEN=$((rules >> 1 & 1)),SpezialPlayerLost=$((rules >> 2 & 1))")
    local limit=$((n / 20 + 120))
    if [ "$SOAK_ONLINE" = 1 ]; then
        local peers=$((cell % 3 + 2)) fill=$((cell / 3 % 2)) leave=$((cell / 6 % 2))
        local drop=$((cell / 96 % 2))
        rules=$((cell / 12 % 8))
        args=(--online --games "$n" --peers "$peers" --seed "$s"
            --rules "FEUER=$((rules & 1)),SCHIEBEN=$((rules >> 1 & 1)),SpezialPlayerLost=$((rules >> 2 & 1))")
        [ "$fill" = 1 ] && args+=(--fill)
        [ "$leave" = 1 ] && args+=(--leave-rate 0.03)
        [ "$drop" = 1 ] && args+=(--drop-rate 0.02)
        limit=$((n + 300))
        resume=0
    fi
    if [ "$resume" = 1 ]; then
        local every=(1 3 7 13)
        args+=(--resume-every "${every[$((cell / 4 % 4))]}")
    fi
    if [ "$(date +%s)" -ge "$SOAK_DEADLINE" ]; then
        echo "skipped" >"$SOAK_WORK/out-$run"
        return 0
    fi
    # A run that hangs instead of reporting a stuck game is cut off: a game takes milliseconds.
    local line status=0
    line=$(timeout "$limit" "$SOAK_SIM" "${args[@]}" 2>"$SOAK_WORK/err-$run") || status=$?
    echo "${line:-none} $status ${args[*]}" >"$SOAK_WORK/out-$run"
}
export -f run_one
xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ <"$work/runs"

field() { sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" <<<"$1"; }
played=0 stuck=0 violations=0 disagreements=0 departures=0 drops=0 rejoins=0 drop_departures=0
rounds=0 turns=0 failed_runs=0 skipped=0
cpu=0
for f in "$work"/out-*; do
    line=$(head -n 1 "$f")
    if [ "$line" = skipped ]; then
        skipped=$((skipped + 1))
        continue
    fi
    json=${line%%\} *}
    g=$(field "$json" games)
    if [ -z "$g" ]; then
        failed_runs=$((failed_runs + 1))
        echo "sim-soak: a run gave no summary: $line" >&2
        continue
    fi
    played=$((played + g))
    stuck=$((stuck + $(field "$json" stuck)))
    violations=$((violations + $(field "$json" invariant_violations)))
    if [ "$online" = 1 ]; then
        disagreements=$((disagreements + $(field "$json" disagreements)))
        departures=$((departures + $(field "$json" departures)))
        drops=$((drops + $(field "$json" drops)))
        rejoins=$((rejoins + $(field "$json" rejoins)))
        drop_departures=$((drop_departures + $(field "$json" drop_departures)))
    fi
    rounds=$((rounds + $(field "$json" rounds)))
    turns=$((turns + $(field "$json" turns)))
    cpu=$(awk -v a="$cpu" -v b="$(field "$json" cpu_seconds)" 'BEGIN { printf "%.3f", a + b }')
done
for f in "$work"/err-*; do
    [ -s "$f" ] && head -n 20 "$f" >&2
done
seconds=$(($(date +%s) - started))
rate=$(awk -v g="$played" -v c="$cpu" 'BEGIN { printf "%.1f", (c > 0 ? g / c : 0) }')
timed_out=false
[ "$skipped" = 0 ] || timed_out=true
ok=false
if [ "$played" -eq "$games" ] && [ "$stuck" -eq 0 ] && [ "$violations" -eq 0 ] &&
    [ "$disagreements" -eq 0 ] && [ "$failed_runs" -eq 0 ]; then
    ok=true
fi
if [ "$keep" = 0 ] && [ "$ok" = false ]; then
    trap - EXIT
    echo "sim-soak: problems; outputs kept in $work" >&2
fi
online_fields=""
[ "$online" = 1 ] && online_fields="\"disagreements\":$disagreements,\"departures\":$departures,\"drops\":$drops,\"rejoins\":$rejoins,\"drop_departures\":$drop_departures,"
echo "{\"games\":$played,\"rounds\":$rounds,\"turns\":$turns,\"stuck\":$stuck,\"invariant_violations\":$violations,$online_fields\"failed_runs\":$failed_runs,\"runs\":$run,\"tables\":$cells,\"jobs\":$jobs,\"cpu_seconds\":$cpu,\"games_per_cpu_second\":$rate,\"seconds\":$seconds,\"timed_out\":$timed_out,\"ok\":$ok}"
[ "$ok" = true ]
