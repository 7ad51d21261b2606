#!/usr/bin/env bash
# Fails when one service folder of platform/ includes another that includes it
# back (directly). With --graph, prints every folder and the folders it includes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
graph=0
if [[ "${1:-}" == "--graph" ]]; then
  graph=1
  shift
fi
dir="${1:-$root}/platform"

# "from to" for every include of another service folder.
edges=$(
  for folder in "$dir"/*/; do
    from=$(basename "$folder")
    grep -ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/[A-Za-z0-9_]*/' "$folder"* 2>/dev/null |
      sed 's|.*"platform/||; s|/$||' | sort -u | grep -vx "$from" | sed "s|^|$from |" || true
  done
)

if [[ $graph -eq 1 ]]; then
  for folder in "$dir"/*/; do
    from=$(basename "$folder")
    to=$(awk -v f="$from" '$1 == f { printf "%s ", $2 }' <<<"$edges")
    echo "$from -> ${to% }"
  done
fi

status=0
while read -r from to; do
  [[ -z "$from" ]] && continue
  if grep -qx "$to $from" <<<"$edges" && [[ "$from" < "$to" ]]; then
    echo "include cycle: platform/$from and platform/$to include each other:" >&2
    grep -Hn "#[[:space:]]*include[[:space:]]*\"platform/$to/" "$dir/$from"/* | sed "s|^$dir/|  platform/|" >&2 || true
    grep -Hn "#[[:space:]]*include[[:space:]]*\"platform/$from/" "$dir/$to"/* | sed "s|^$dir/|  platform/|" >&2 || true
    status=1
  fi
done <<<"$edges"
exit $status
