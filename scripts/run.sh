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
. scripts/xvfb.sh
if [ -z "${DISPLAY:-}" ]; then
  trap 'zyl_stop_xvfb' EXIT
  zyl_start_xvfb DISPLAY 1024x768x24
  echo "no display: running under Xvfb on $DISPLAY"
fi
exec scripts/wine-run.sh quibrel "$exe" "$@"
