#!/usr/bin/env bash
# Installs what is missing, builds Taleloom and runs it. For now that is
# taleloom-tool on the sample book: it loads the book and prints its text in
# normal form.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target taleloom-tool
build/release/tools/taleloom-tool normalize samples/sample-book.xml
