#!/usr/bin/env bash
# Builds and runs the benchmark programs under Wine: scripts/bench.sh [build-dir]
# (x86_64 only: i686 programs cannot run on these machines). Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/x86_64}
bash "$root/scripts/build.sh" x86_64 "$dir" >/dev/null || cmake --build "$dir" --target bench_blit
for exe in "$dir"/bench/bench_*.exe; do
  name=$(basename "$exe" .exe)
  echo "== $name"
  # The screen benchmark needs the 640 x 480 X screen of DirectDraw's 640 x 480 x 8 mode.
  small=0
  [ "$name" = bench_screen ] && small=1
  # A benchmark that plays sound gets the environment of its sound sink (HOME=..., one
  # setting a line) from <name>.env beside it, and runs once more for each other sink it
  # names (<name>.<sink>.env, as the clocked sink).
  envs=("")
  for e in "$dir/bench/$name".env "$dir/bench/$name".*.env; do [ -f "$e" ] && envs+=("$e"); done
  [ ${#envs[@]} -gt 1 ] && envs=("${envs[@]:1}")
  for e in "${envs[@]}"; do
    sink=()
    [ -n "$e" ] && mapfile -t sink < "$e"
    env "${sink[@]}" ZYL_USE_SMALL_DISPLAY=$small bash "$root/scripts/wine-run.sh" "$name" "$exe"
  done
done
