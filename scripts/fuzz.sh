#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a while under AddressSanitizer and
# UndefinedBehaviorSanitizer, each from its committed seeds plus what earlier runs found (kept in
# the build folder). Prints a line per target as it ends and one JSON line as the summary; exits
# with 0 only when no target crashed.
set -euo pipefail
usage() {
    cat <<'TEXT'
usage: scripts/fuzz.sh [--seconds N] [--jobs J] [--targets a,b] [--nice N] [--logs DIR] [--no-build]
  Runs each fuzz target for N seconds (default 60) with J fuzzing processes in all (default 6,
  at most 8), under nice -n 10 (--nice). With J at least the number of targets, all targets run
  at once (at most 6 targets) and the processes beyond one each go to the slowest targets
  (settings, server_protocol, services_api, client_wire), which then share their corpus folder;
  with fewer, J targets run at a time, so the whole takes about ceil(targets / J) * N seconds
  after the build. Targets: save_record, server_protocol, client_wire, settings, script,
  services_api (default: all).
  The logs go to DIR (default build/fuzz/tests/fuzz/long), each target's corpus of finds to
  build/fuzz/tests/fuzz/long/<target>, shared by runs side by side. Crashes are kept as
  build/fuzz/tests/fuzz/artifacts/long-<target>-*; a target replays one:
  build/fuzz/tests/fuzz/fuzz_<target> FILE.
  Summary: {"seconds":N,"jobs":J,"targets":{"<target>":{"processes":P,"execs":E,
  "execs_per_sec":R,"crashes":C,"new_inputs":U},...},"execs":E,"crashes":C}
TEXT
}
seconds=60 jobs=6 targets="" nice_level=10 build=1 logs=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --targets) targets=$2; shift 2 ;;
        --nice) nice_level=$2; shift 2 ;;
        --logs) logs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 1 ]] || { echo "--seconds wants a whole number >= 1" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -ge 1 ]] || { echo "--jobs wants a whole number >= 1" >&2; exit 2; }
[ "$jobs" -le 8 ] || jobs=8
cd "$(dirname "$0")/.."
all=(save_record server_protocol client_wire settings script services_api)
if [ -n "$targets" ]; then
    IFS=, read -r -a chosen <<<"$targets"
    for t in "${chosen[@]}"; do
        [[ " ${all[*]} " == *" $t "* ]] || { echo "no fuzz target $t" >&2; exit 2; }
    done
else
    chosen=("${all[@]}")
fi

if [ "$build" = 1 ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz --parallel "$(nproc)" >/dev/null
fi
dir=build/fuzz/tests/fuzz
logs=${logs:-$dir/long}
mkdir -p "$dir/long" "$logs" "$dir/artifacts"

# One target in $2 processes: the logs and the numbers go to $logs/<target>.*.
run_one() {
    local t=$1 procs=$2 bin="$dir/fuzz_$1" work="$dir/long/$1"
    [ -x "$bin" ] || { echo "$bin is not built" >&2; return 1; }
    mkdir -p "$work"
    local flags=()
    [ -f "tests/fuzz/$t.dict" ] && flags=("-dict=tests/fuzz/$t.dict")
    # Inputs that are lists (rows of a table, each a durable commit; frames of a conversation;
    # requests) are long enough at a few dozen entries: longer ones only slow the run down.
    case "$t" in
        settings) flags+=("-max_len=768") ;;
        server_protocol | services_api) flags+=("-max_len=1024") ;;
    esac
    local before
    before=$(ls "$dir/artifacts" | grep -c "^long-$t-" || true)
    rm -f "$logs/$t".*.log
    local i
    for ((i = 0; i < procs; i++)); do
        # Processes of one target share the corpus folder and pick up each other's finds
        # (libFuzzer reloads it every second).
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            timeout -s KILL $((seconds + 120)) nice -n "$nice_level" "$bin" \
            -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
            -seed=$((RANDOM * 32768 + RANDOM + i)) "${flags[@]}" \
            -artifact_prefix="$dir/artifacts/long-$t-" "$work" "tests/fuzz/corpus/$t" \
            >"$logs/$t.$i.log" 2>&1 &
    done
    wait || true
    local after execs=0 rate=0 added=0 log e
    after=$(ls "$dir/artifacts" | grep -c "^long-$t-" || true)
    for log in "$logs/$t".*.log; do
        e=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
        # No final stats (killed): the last progress line counts.
        [ -n "$e" ] || e=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
        execs=$((execs + ${e:-0}))
        e=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
        rate=$((rate + ${e:-0}))
        e=$(grep -o 'stat::new_units_added: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
        added=$((added + ${e:-0}))
    done
    printf '{"processes":%s,"execs":%s,"execs_per_sec":%s,"crashes":%s,"new_inputs":%s}\n' \
        "$procs" "$execs" "$rate" "$((after - before))" "$added" >"$logs/$t.json"
    echo "== $t: $execs executions in $procs processes, $((after - before)) crashes" \
        "(logs: $logs/$t.*.log)" >&2
}

# Processes per target: one each, the rest to the slow ones.
declare -A procs
for t in "${chosen[@]}"; do procs[$t]=1; done
spare=$((jobs - ${#chosen[@]}))
while [ "$spare" -gt 0 ]; do
    gave=0
    for t in settings server_protocol services_api client_wire; do
        if [ "$spare" -gt 0 ] && [ -n "${procs[$t]:-}" ]; then
            procs[$t]=$((procs[$t] + 1)) spare=$((spare - 1)) gave=1
        fi
    done
    [ "$gave" = 1 ] || break
done
at_once=$jobs
[ "$at_once" -le 6 ] || at_once=6

echo "== fuzzing ${#chosen[@]} targets for $seconds s each, $jobs processes" >&2
running=0
for t in "${chosen[@]}"; do
    run_one "$t" "${procs[$t]}" &
    running=$((running + 1))
    if [ "$running" -ge "$at_once" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

total_execs=0 total_crashes=0 parts=""
for t in "${chosen[@]}"; do
    j=$(cat "$logs/$t.json" 2>/dev/null ||
        echo '{"processes":0,"execs":0,"execs_per_sec":0,"crashes":1,"new_inputs":0}')
    e=$(grep -o '"execs":[0-9]*' <<<"$j" | grep -o '[0-9]*$')
    c=$(grep -o '"crashes":[0-9]*' <<<"$j" | grep -o '[0-9]*$')
    total_execs=$((total_execs + e)) total_crashes=$((total_crashes + c))
    parts+="${parts:+,}\"$t\":$j"
done
printf '{"seconds":%s,"jobs":%s,"targets":{%s},"execs":%s,"crashes":%s}\n' "$seconds" "$jobs" \
    "$parts" "$total_execs" "$total_crashes"
[ "$total_crashes" -eq 0 ]
