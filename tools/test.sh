#!/usr/bin/env bash
# Installs what is missing, builds Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
# No two service folders of platform/ include each other.
bash "$root/tools/check_includes.sh"
build="$root/build/test"
mkdir -p "$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBV_SANITIZE=ON -DBV_WERROR=ON -DBV_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# clang-tidy with the committed .clang-tidy over platform/, Scripts/ and app/.
bash "$root/tools/tidy.sh" "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
# The content loader, the script parser and the settings reader under the
# fuzzer, FUZZ_SECONDS (default 30) each.
FUZZ_SECONDS="${FUZZ_SECONDS:-30}" bash "$root/tools/fuzz.sh" > "$root/build/fuzz.log" 2>&1 || {
  tail -n 40 "$root/build/fuzz.log"
  echo "fuzzing failed (log: build/fuzz.log)" >&2
  exit 1
}
grep '^fuzz: ' "$root/build/fuzz.log"
