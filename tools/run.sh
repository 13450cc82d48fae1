#!/usr/bin/env bash
# Installs what is missing, builds Tomekeep (release) and starts the catalogue.
# The build lays an empty catalogue beside the programs the first time; an
# existing one is never written over.
# Run it as yourself: only the package installation asks for sudo. Run as
# root, it would leave a build folder and a catalogue that your own later
# runs cannot write.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ "${TOMEKEEP_AS_ROOT:-}" != 1 ]; then
  echo "tools/run.sh: run this as your own user, not as root; it uses sudo" >&2
  echo "only to install missing packages (TOMEKEEP_AS_ROOT=1 overrides)." >&2
  exit 1
fi
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOMEKEEP_TESTS=OFF
cmake --build build/release
exec build/release/bin/tomekeep
