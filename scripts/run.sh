#!/usr/bin/env bash
# Sets up, builds the Release game and runs it with the given arguments.
# The game runs in its own working folder (the user's data folder), never in the source tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOM_BUILD_TESTS=OFF -DQUOM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QUOM_JOBS:-$(nproc)}" --target quom

data="${XDG_DATA_HOME:-$HOME/.local/share}/quom"
mkdir -p "$data"
# Language files and shipped cards are copied in; the user's own files are never overwritten.
# As the phone (--mobile) the game's own preloader copies the cards at its first start.
dirs="Languages Cards"
for a in "$@"; do [ "$a" = "--mobile" ] && dirs="Languages"; done
for dir in $dirs; do
  if [ -d "$root/content/$dir" ]; then
    mkdir -p "$data/$dir"
    cp -rn "$root/content/$dir/." "$data/$dir/"
  fi
done

# Relative output paths given on the command line still land where the user called from.
args=()
caller="$(pwd)"
prev=""
for a in "$@"; do
  if { [ "$prev" = "--screenshot" ] || [ "$prev" = "--input-script" ]; } && [[ "$a" != /* ]]; then a="$caller/$a"; fi
  args+=("$a"); prev="$a"
done

cd "$data"
exec "$build/src/quom" --content "$root/content" "${args[@]}"
