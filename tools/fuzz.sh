#!/usr/bin/env bash
# Fuzzes the content loader: builds fuzz_content_loader with clang (every
# library instrumented, AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs it for FUZZ_SECONDS (default 60) on a seed corpus made of every JSON file
# under assets/ and tests/data/content/. Exits non-zero when it finds a crash,
# a leak or undefined behaviour; the input that caused it is left in build/fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBV_FUZZ=ON -DBV_TESTS=OFF -DBV_BENCH=OFF -DBV_WINDOW=OFF -DBV_SANITIZE=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target fuzz_content_loader

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  cp "$file" "$seeds/seed_$n.json"
done < <(find "$root/assets" "$root/tests/data/content" -name '*.json' -type f -print0 2>/dev/null)

corpus="$build/corpus_content_loader"
mkdir -p "$corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_content_loader" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"
