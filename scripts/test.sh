#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test twice: in an
# optimised build, then in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs the fuzz targets (clang, libFuzzer) for
# about a minute in all (FUZZ_SECONDS per target, default 25). Warnings are
# errors. Build output stays in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Most test suites spend their time waiting on a platform, a window or a time-out,
# not on a core, so two run per core.
test_jobs=$((jobs * 2))

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALELOOM_WERROR=ON
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$test_jobs"

# Line tables are all the sanitizers' reports need (-g1); full debug
# information only makes this build slower to compile and link.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTALELOOM_WERROR=ON -DTALELOOM_SANITIZE=ON -DTALELOOM_BUILD_BENCH=OFF
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs"

# Third: the libFuzzer targets, built with clang (with ASan and UBSan) and run
# for a bounded time each over a corpus seeded from the message catalogue and
# the saved regression inputs. A crash fails the run and leaves its input in
# build/fuzz/artifacts: save it in fuzz/regressions/<target> so it stays a test.
fuzz_seconds=${FUZZ_SECONDS:-25}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTALELOOM_WERROR=ON -DTALELOOM_FUZZ=ON -DTALELOOM_BUILD_TESTS=OFF -DTALELOOM_BUILD_BENCH=OFF \
    -DTALELOOM_BUILD_GUI=OFF
cmake --build build/fuzz --target fuzzers
rm -rf build/fuzz/corpus build/fuzz/artifacts
mkdir -p build/fuzz/artifacts
build/fuzz/fuzz/protocol_fuzz_seeds build/fuzz/corpus
mkdir -p build/fuzz/corpus/services build/fuzz/corpus/book build/fuzz/corpus/preview
# One target per core at a time: each still has FUZZ_SECONDS of a core.
# Each run leaves its exit status in build/fuzz/<target>.status.
fuzz_one() {
    local target=$1 kind=$2 status=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build/fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
        "build/fuzz/corpus/$kind" "fuzz/regressions/$kind" > "build/fuzz/$target.log" 2>&1 ||
        status=$?
    echo "$status" > "build/fuzz/$target.status"
}
targets=(protocol_frame_fuzzer:frame protocol_reply_fuzzer:reply services_text_fuzzer:services
    book_text_fuzzer:book preview_skin_fuzzer:preview)
for pair in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    target=${pair%%:*}
    echo "Fuzzing $target for ${fuzz_seconds}s"
    rm -f "build/fuzz/$target.status"
    fuzz_one "$target" "${pair##*:}" &
done
wait
failed=0
for pair in "${targets[@]}"; do
    target=${pair%%:*}
    status=$(cat "build/fuzz/$target.status" 2>/dev/null || echo 1)
    echo "== $target"
    tail -n 40 "build/fuzz/$target.log" | grep -v '^#' | tail -n 25
    if [ "$status" -ne 0 ]; then
        echo "$target failed (status $status); inputs are in build/fuzz/artifacts" >&2
        failed=$status
    fi
done
exit "$failed"
