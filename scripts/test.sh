#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test twice: in an
# optimised build, then in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors. Build output stays in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALELOOM_WERROR=ON
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALELOOM_WERROR=ON \
    -DTALELOOM_SANITIZE=ON -DTALELOOM_BUILD_BENCH=OFF
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
