#!/usr/bin/env bash
# Runs the built test suites again and again on a loaded machine, to find the
# tests that fail only sometimes (a timing guess, a race in a test or in the
# program):
#
#   bash scripts/stress.sh [RUNS] [BUILD_DIR] [CTEST_ARGS...]
#
# RUNS defaults to 5, BUILD_DIR to build/release (build/asan for the
# sanitizer build, with the test command's ASAN_OPTIONS and UBSAN_OPTIONS).
# Each run starts four suites per core (ctest -j), which loads the machine
# far more than the test command does. Further arguments go to ctest (for
# example -R SyncEndToEnd). Prints every failed suite of every run, and ends
# with status 1 when any run failed. Afterwards no yarnly-local may be left
# running; the script says so when one is.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
build=${2:-build/release}
shift $(($# > 2 ? 2 : $#))
[ -d "$build" ] || { echo "stress.sh: no build in $build (run the test command first)" >&2; exit 2; }
jobs=$(($(nproc) * 4))
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed_runs=0
for run in $(seq 1 "$runs"); do
    log=$build/stress-$run.log
    start=$(date +%s)
    ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" >"$log" 2>&1
    status=$?
    echo "run $run: status $status in $(($(date +%s) - start)) s (output in $log)"
    if [ "$status" -ne 0 ]; then
        failed_runs=$((failed_runs + 1))
        sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
    fi
done
left=$(pgrep -c -x yarnly-local || true)
if [ "${left:-0}" -gt 0 ]; then
    echo "stress.sh: $left yarnly-local process(es) still running after the runs" >&2
fi
echo "$failed_runs of $runs runs failed"
[ "$failed_runs" -eq 0 ]
