#!/usr/bin/env bash
# Sets up, builds and runs the program (under Xvfb when there is no display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh x86_64
exe=build/x86_64/quibrel/quibrel.exe
if [ ! -f "$exe" ]; then
  echo "The library is built, but there is no program yet: quibrel is not written. Nothing to run."
  exit 0
fi
# On the caller's display when there is one; otherwise wine-run.sh gives the program an Xvfb
# screen of its own.
if [ -n "${DISPLAY:-}" ]; then
  export ZYL_PRIVATE_DISPLAY=0
else
  echo "no display: running under Xvfb"
fi
exec scripts/wine-run.sh quibrel "$exe" "$@"
