#!/usr/bin/env bash
# Kills the game with SIGKILL at random moments while it plays with a store on disk, and checks
# after every kill that the store survived: it opens, passes SQLite's integrity check, holds a
# saved game the game's own reader accepts (or none), and the next start resumes that game and
# plays it to its end. Both the simulator (mirvalo-sim) and the real app (mirvalo --headless,
# a script tapping pass and continue) are killed, each in its own stores. Prints one JSON line.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/kill-soak.sh [--kills N] [--app-kills N] [--jobs J] [--seed S] [--max-minutes M]
                            [--build DIR] [--keep]
  --kills N        kills of the simulator (default 20)
  --app-kills N    kills of the headless app (default: as many as --kills)
  --jobs J         jobs side by side, each killing in stores of its own (default: nproc, at most 8)
  --seed S         seed of the random moments, tables and rules (default 1)
  --max-minutes M  stop starting new kills after M minutes (default 30); the summary says so
  --build DIR      the build holding the programs (default build/release)
  --keep           keep the stores and logs (their folder is named on stderr)
Each kill: the program runs with --home STORE for a random 20-800 ms, then SIGKILL;
mirvalo-store-check reads the store; then the program starts again, resumes the saved game
and must finish it (the store's "Games" count grows, the saved game is "" again).
A record the reader accepts only as an older build's (cards kept by a seat that is out) counts
as stale. Exit status 0 only when every kill was made and nothing was damaged, rejected, stale
or not resumed.
TEXT
}
kills=20 app_kills="" jobs="" seed=1 max_minutes=30 build=build/release keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --kills) kills=$2; shift 2 ;;
        --app-kills) app_kills=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --max-minutes) max_minutes=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
[ -n "$app_kills" ] || app_kills=$kills
if [ -z "$jobs" ]; then
    jobs=$(nproc 2>/dev/null || echo 2)
    [ "$jobs" -le 8 ] || jobs=8
fi
[ "$jobs" -ge 1 ] || jobs=1
cd "$(dirname "$0")/.."
sim=$build/tools/sim/mirvalo-sim app=$build/app/mirvalo check=$build/tools/store-check/mirvalo-store-check
for p in "$sim" "$app" "$check"; do
    [ -x "$p" ] || { echo "$p is not built (make build)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/mirvalo-kill-soak.XXXXXX")
if [ "$keep" = 1 ]; then
    echo "kill-soak: stores and logs in $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi
started=$(date +%s)
deadline=$((started + max_minutes * 60))

# A field of a JSON line: "key":value, value up to the next comma or brace.
field() { sed -n "s/.*\"$2\":\"\{0,1\}\([^,\"}]*\).*/\1/p" <<<"$1"; }

# The scripts the app plays: pass at every turn, continue after every round. The killed runs
# also start a new game when one ends; the resuming runs stop at their game's end.
play_lines() {
    local n=$1 restart=$2 i
    for ((i = 0; i < n; ++i)); do
        echo "wait 1000"
        echo "tap SchiebenButton"
        echo "tap Continue"
        [ "$restart" = 0 ] || echo "tap RestartButton"
    done
}
{
    echo "wait 1500"; echo "tap AcceptPrivacyToggle"; echo "wait 300"; echo "tap ContinuePB"
    echo "wait 1500"; echo "quit"
} >"$work/consent.txt"
{
    # The rating prompt (shown once, at six games) would cover the menu's buttons.
    echo "wait 1500"; echo "tap RateNotNowB"; echo "wait 300"; echo "tap ResumGameB"
    echo "wait 1500"; echo "tap SingelPlayerB"
    play_lines 20000 1
} >"$work/killed.txt"
{
    echo "wait 1500"; echo "tap RateNotNowB"; echo "wait 300"; echo "tap ResumGameB"
    play_lines 7200 0
    echo "quit"
} >"$work/resume.txt"
{
    echo "wait 1500"; echo "tap RateNotNowB"; echo "wait 300"; echo "tap SingelPlayerB"
    play_lines 7200 0
    echo "quit"
} >"$work/fresh.txt"

# One job: `count` kills of `kind` (sim or app) in the store folder of its own; one result
# line per kill: kind record damaged rejected failed ended_early.
run_job() {
    local job=$1 kind=$2 count=$3
    local home=$work/$kind-$job out=$work/result-$kind-$job log=$work/log-$kind-$job
    local i d pid early rec damaged rejected stale failed line before after status res rules opp
    mkdir -p "$home"
    : >"$out"
    RANDOM=$((seed * 1000 + job * 7 + ${#kind}))
    if [ "$kind" = app ]; then
        "$app" --headless --home "$home" --input "$work/consent.txt" --log-level off >>"$log" 2>&1 || true
    fi
    for ((i = 0; i < count; ++i)); do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "timeout" >>"$out"
            return
        fi
        opp=$((RANDOM % 4 + 1))
        rules="FEUER=$((RANDOM % 2)),SCHIEBEN=$((RANDOM % 2)),SpezialPlayerLost=$((RANDOM % 2))"
        d=$((RANDOM % 781 + 20))
        if [ "$kind" = sim ]; then
            "$sim" --resume --games 100000 --opponents "$opp" --rules "$rules" \
                --seed "$((RANDOM * 32768 + RANDOM))" --home "$home" >/dev/null 2>>"$log" &
        else
            "$app" --headless --home "$home" --input "$work/killed.txt" --log-level off \
                >/dev/null 2>>"$log" &
        fi
        pid=$!
        sleep "$(printf '%d.%03d' $((d / 1000)) $((d % 1000)))"
        early=0
        kill -KILL "$pid" 2>/dev/null || early=1
        wait "$pid" 2>/dev/null || true

        damaged=0 rejected=0 stale=0 failed=0 rec=none
        if [ -e "$home/settings.db" ]; then
            line=$("$check" --home "$home" 2>>"$log" || true)
            rec=$(field "$line" record)
            [ -n "$rec" ] || rec=none
            if [ "$(field "$line" opens)" != true ] || [ "$(field "$line" integrity)" != ok ]; then
                damaged=1
            elif [ "$(field "$line" accepted)" != true ]; then
                rejected=1
            elif [ "$(field "$line" stale_slots)" = true ]; then
                # Readable, but this build's deal must not leave cards with a seat that is out.
                stale=1
            fi
            [ "$damaged$rejected$stale" = 000 ] || echo "kill $i of $kind job $job: $line" >>"$log"
            before=$(field "$line" games)
        else
            before=0
        fi
        [ -n "$before" ] || before=0
        if [ "$damaged$rejected" = 00 ]; then
            # The next start: the saved game (or a fresh one, when there is none) to its end.
            status=0
            if [ "$kind" = sim ]; then
                res=$("$sim" --resume --games 1 --opponents "$opp" --rules "$rules" \
                    --seed "$RANDOM" --home "$home" 2>>"$log") || status=$?
                if [ "$status" != 0 ] || [ "$(field "$res" games)" != 1 ]; then
                    failed=1
                fi
            else
                local script=$work/resume.txt
                case "$rec" in turn | round_end) ;; *) script=$work/fresh.txt ;; esac
                "$app" --headless --home "$home" --input "$script" --log-level error \
                    >/dev/null 2>>"$log" || status=$?
                [ "$status" = 0 ] || failed=1
            fi
            line=$("$check" --home "$home" 2>>"$log" || true)
            after=$(field "$line" games)
            if [ "$(field "$line" record)" != empty ] || [ "${after:-0}" -le "$before" ]; then
                failed=1
            fi
            [ "$failed" = 0 ] ||
                echo "resume after kill $i of $kind job $job failed (status $status): $line" >>"$log"
        fi
        echo "$kind $rec $damaged $rejected $failed $early $stale" >>"$out"
    done
}

# Kills dealt to the jobs as evenly as they go; each job kills the simulator, then the app.
pids=()
for ((j = 0; j < jobs; ++j)); do
    (
        run_job "$j" sim $((kills / jobs + (j < kills % jobs ? 1 : 0)))
        run_job "$j" app $((app_kills / jobs + (j < app_kills % jobs ? 1 : 0)))
    ) &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

cat "$work"/result-* >"$work/all" 2>/dev/null || : >"$work/all"
count() { awk "$1" "$work/all" | wc -l; }
sim_kills=$(count '$1 == "sim"')
app_kills_made=$(count '$1 == "app"')
damaged=$(count '$3 == 1')
rejected=$(count '$4 == 1')
failed=$(count '$5 == 1')
early=$(count '$6 == 1')
stale=$(count '$7 == 1')
timed_out=false
[ "$(count '$1 == "timeout"')" = 0 ] || timed_out=true
records=""
for r in turn round_end empty absent none; do
    records="$records\"$r\":$(count "\$2 == \"$r\"" | tr -d ' '),"
done
seconds=$(($(date +%s) - started))
if [ "$keep" = 0 ] && [ $((damaged + rejected + stale + failed)) -gt 0 ]; then
    # What went wrong is worth keeping.
    trap - EXIT
    echo "kill-soak: problems; stores and logs kept in $work" >&2
fi
ok=false
if [ "$sim_kills" -eq "$kills" ] && [ "$app_kills_made" -eq "$app_kills" ] &&
    [ $((damaged + rejected + stale + failed)) -eq 0 ]; then
    ok=true
fi
echo "{\"kills\":$((sim_kills + app_kills_made)),\"sim_kills\":$sim_kills,\"app_kills\":$app_kills_made,\"damaged\":$damaged,\"rejected\":$rejected,\"stale_records\":$stale,\"failed_resumes\":$failed,\"records\":{${records%,}},\"ended_before_kill\":$early,\"jobs\":$jobs,\"seconds\":$seconds,\"timed_out\":$timed_out,\"ok\":$ok}"
[ "$ok" = true ]
