#!/usr/bin/env bash
# Installs what is missing, builds the benchmark programs in a release build
# without sanitizers, and runs them; each prints its figures. Not part of the
# test run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOMEKEEP_TESTS=OFF -DTOMEKEEP_BENCH=ON
cmake --build build/bench
export QT_QPA_PLATFORM=offscreen
for bench in build/bench/bin/bench_*; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
