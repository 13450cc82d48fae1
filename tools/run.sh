#!/usr/bin/env bash
# Installs what is missing, builds Tomekeep (release) and starts the catalogue.
# The build lays an empty catalogue beside the programs the first time; an
# existing one is never written over.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOMEKEEP_TESTS=OFF
cmake --build build/release
exec build/release/bin/tomekeep
