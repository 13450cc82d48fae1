#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, and runs each for SECONDS
# (default 60), starting from its seed corpus under fuzz/corpus. Not part of
# the tests. Usage: tools/fuzz.sh [SECONDS] [TARGET...]
# What a run finds lands in build/fuzz/findings/TARGET (crash-*, oom-*,
# timeout-*); the corpus it grows stays in build/fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_connection_string fuzz_date_text fuzz_price fuzz_jpeg fuzz_csv fuzz_isbn fuzz_import)
fi

bash tools/setup.sh clang libclang-rt-14-dev

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOMEKEEP_FUZZ=ON -DTOMEKEEP_TESTS=OFF "${launcher[@]}"
cmake --build build/fuzz --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
status=0
summary=()
for target in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="build/fuzz/$target.log"
  echo "== $target: ${seconds}s"
  # The grown corpus first, the committed seeds as a second, read-only folder.
  if build/fuzz/bin/"$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
      -max_len=65536 -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$log" 2>&1; then
    result="nothing found"
  else
    result="FOUND: see $log and $findings"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  summary+=("$target: $runs runs in ${seconds}s, $result")
done
printf '%s\n' "${summary[@]}"
exit $status
