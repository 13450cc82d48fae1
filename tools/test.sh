#!/usr/bin/env bash
# Installs what is missing, builds Tomekeep with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOMEKEEP_SANITIZE=ON -DTOMEKEEP_TESTS=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure -j2
