#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over the project's own
# sources (platform/, Scripts/, app/; their headers through HeaderFilterRegex),
# in parallel, from the compile_commands.json of a configured build (default:
# build/test). Any finding fails it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/test}"
jobs="${TIDY_JOBS:-$(nproc)}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "tidy: no compile_commands.json in $build (configure the build first)" >&2
  exit 1
fi
mapfile -t files < <(sed -n 's|^[[:space:]]*"file":[[:space:]]*"\(.*\)",\{0,1\}$|\1|p' "$build/compile_commands.json" |
  grep -E "^$root/(platform|Scripts|app)/" | sort -u)
if [[ ${#files[@]} -eq 0 ]]; then
  echo "tidy: no project sources in $build/compile_commands.json" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 2 -P "$jobs" clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>/dev/null || status=$?
if [[ $status -ne 0 ]]; then
  grep -E "(warning|error):" "$log" | sort -u >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found problems in the sources above" >&2
  exit 1
fi
echo "tidy: ${#files[@]} sources clean"
