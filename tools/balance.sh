#!/usr/bin/env bash
# The balance report: many headless bot battles (every difficulty x level x a
# set of seeds), one process per battle, in parallel on all cores, then
# docs/balance.md with its plots in docs/balance/.
#
#   bash tools/balance.sh [--seeds N] [--first-seed S] [--skill SKILL] [--jobs J] [--out DIR]
#
# Each battle starts from a fresh store prepared by tools/balance/setup.txt
# (tutorial battle left, enough energy), so it depends only on its difficulty,
# level, seed and the bot's skill. Needs a Release build (made in build/release
# when missing; BV_APP points at another executable) and matplotlib from Debian
# (python3-matplotlib, installed with apt when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=20
first_seed=1
skill=normal
jobs=$(nproc)
out="$root/docs"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seeds) seeds="$2"; shift 2 ;;
    --first-seed) first_seed="$2"; shift 2 ;;
    --skill) skill="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "balance: unknown option $1 (see the head of tools/balance.sh)" >&2; exit 2 ;;
  esac
done

# Debian's own interpreter, which sees Debian's matplotlib (a python3 earlier
# on PATH may be another installation).
python="${BV_PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}"
if ! "$python" -c 'import matplotlib' 2>/dev/null; then
  echo "balance: installing python3-matplotlib" >&2
  sudo=""
  if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q --no-install-recommends python3-matplotlib ||
    { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends python3-matplotlib; }
fi

app="${BV_APP:-$root/build/release/brackenvale}"
if [[ -z "${BV_APP:-}" ]]; then
  if [[ ! -f "$root/build/release/build.ninja" ]]; then
    cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
  fi
  cmake --build "$root/build/release" --target brackenvale -j "$jobs" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BV_BALANCE_APP="$app" BV_BALANCE_ROOT="$root" BV_BALANCE_WORK="$work" BV_BALANCE_SKILL="$skill"

# One battle: difficulty, level, seed.
battle() {
  local data="$BV_BALANCE_WORK/data-$1-$2-$3"
  "$BV_BALANCE_APP" --headless --fresh --assets "$BV_BALANCE_ROOT/assets" --data-dir "$data" --seed "$3" \
    --script "$BV_BALANCE_ROOT/tools/balance/setup.txt" --bot --battles 1 --difficulty "$1" --level "$2" \
    --bot-skill "$BV_BALANCE_SKILL" --battle-log "$BV_BALANCE_WORK/battle-$1-$2-$3.jsonl" >/dev/null 2>"$data.err" ||
    echo "balance: the battle $1 level $2 seed $3 did not end cleanly (exit $?)" >&2
  rm -rf "$data"
}
export -f battle

start=$(date +%s%N)
for difficulty in easy middle hard; do
  for level in 1 2 3; do
    for ((seed = first_seed; seed < first_seed + seeds; ++seed)); do
      echo "$difficulty $level $seed"
    done
  done
done | xargs -P "$jobs" -n 3 bash -c 'battle "$@"' _
wall_ms=$((($(date +%s%N) - start) / 1000000))
wall="$((wall_ms / 1000)).$(printf %03d $((wall_ms % 1000)))"

cat "$work"/battle-*.jsonl >"$work/battles.jsonl"
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ -n "$(git -C "$root" status --porcelain -- assets app Scripts platform 2>/dev/null)" ]]; then
  commit="$commit with local changes"
fi
"$python" "$root/tools/balance/report.py" --battles "$work/battles.jsonl" --out "$out" --commit "$commit" \
  --seeds "$first_seed..$((first_seed + seeds - 1))" --skill "$skill" --jobs "$jobs" --wall "$wall"
echo "balance: $(wc -l <"$work/battles.jsonl") battles in ${wall%.*} s on $jobs processes; see $out/balance.md" >&2
