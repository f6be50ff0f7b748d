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
  bash "$root/scripts/wine-run.sh" "$name" "$exe"
done
