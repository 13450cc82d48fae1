#!/usr/bin/env bash
# Installs what is missing, builds Tomekeep and runs every test (headless).
#   tools/test.sh            with AddressSanitizer and UndefinedBehaviorSanitizer
#                            in build/test (the everyday test build)
#   tools/test.sh --release  the release configuration, optimised and without
#                            sanitizers, in build/test-release
# Both treat compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-}"
bash tools/setup.sh
case "$mode" in
  "")
    build=build/test
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOMEKEEP_SANITIZE=ON \
      -DTOMEKEEP_TESTS=ON -DTOMEKEEP_WERROR=ON
    ;;
  --release)
    build=build/test-release
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOMEKEEP_SANITIZE=OFF \
      -DTOMEKEEP_TESTS=ON -DTOMEKEEP_WERROR=ON
    ;;
  *)
    echo "usage: tools/test.sh [--release]" >&2
    exit 2
    ;;
esac
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j2
