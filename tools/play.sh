#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the game: a window where
# there is a display, the headless runner with the bot on a fresh in-memory
# store otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target brackenvale
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/brackenvale" --assets "$root/assets" "$@"
fi
# The headless bot plays on an empty store in memory: the player's real save
# (and the first-launch tutorial waiting in it) stays untouched.
echo "no display: the bot plays a battle headless on a fresh store (prints a JSON summary)" >&2
exec "$build/brackenvale" --assets "$root/assets" --headless --bot --fresh "$@"
