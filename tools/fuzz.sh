#!/usr/bin/env bash
# Fuzzes the content loader, the automation-script parser, the settings
# reader and the reader of records of play: builds the fuzz_* targets with
# clang (every library instrumented, AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for FUZZ_SECONDS (default 30)
# on a seed corpus: every JSON file under assets/ and tests/data/content/ for
# the loader, every script under tests/ for the parser, a few settings files
# for the reader, the records under tests/data/replay/ for the record reader.
# FUZZ_TARGETS picks some of them ("content_loader script_parser
# settings_reader record_reader" by default). Prints one line a target with
# the inputs it ran. Exits non-zero when it finds a crash, a leak or undefined
# behaviour; the input that caused it is left in build/fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
targets=${FUZZ_TARGETS:-content_loader script_parser settings_reader record_reader}
seconds=${FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBV_FUZZ=ON -DBV_TESTS=OFF -DBV_BENCH=OFF -DBV_WINDOW=OFF -DBV_SANITIZE=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
for target in $targets; do
  cmake --build "$build" --target "fuzz_$target"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies every file found under the given folders that matches the pattern into a seed folder.
seed_files() {
  local dest=$1 pattern=$2
  shift 2
  mkdir -p "$dest"
  local n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    cp "$file" "$dest/seed_$n"
  done < <(find "$@" -name "$pattern" -type f -print0 2>/dev/null)
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $targets; do
  seeds="$work/seeds_$target"
  case $target in
    content_loader) seed_files "$seeds" '*.json' "$root/assets" "$root/tests/data/content" ;;
    script_parser) seed_files "$seeds" '*.txt' "$root/tests/scenarios" "$root/tests/bot" "$root/tests/screenshot" ;;
    settings_reader)
      mkdir -p "$seeds"
      printf '{"width": 540, "height": 960, "fullscreen": false, "volume": 0.8, "muted": false}\n' > "$seeds/default"
      printf '{"width": 1920, "height": 1080, "fullscreen": true, "volume": 1, "muted": true}\n' > "$seeds/fullscreen"
      printf '{"width": "wide", "height": -3, "volume": 2.5, "muted": 1}\n' > "$seeds/wrong"
      printf '[1, 2, 3]\n' > "$seeds/array"
      ;;
    record_reader) seed_files "$seeds" '*.rec' "$root/tests/data/replay" ;;
    *) mkdir -p "$seeds" ;;
  esac
  corpus="$build/corpus_$target"
  mkdir -p "$corpus"
  log="$build/fuzz_$target.log"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$build/${target}-" "$corpus" "$seeds" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target found a problem (log: build/fuzz/fuzz_$target.log)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $target ran ${runs:-?} inputs in $seconds s without a finding"
done
