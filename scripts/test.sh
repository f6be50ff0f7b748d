#!/usr/bin/env bash
# Sets up, builds both targets (x86_64 and i686) and runs every test under Wine and Xvfb.
# Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
echo "== building x86_64"; bash scripts/build.sh x86_64
echo "== building i686: the library, the program and the benchmarks (compile and link only:"
echo "   these machines run no 32-bit code, so its test programs are not built)"
bash scripts/build.sh i686 "$root/build/i686" -DZYL_BUILD_TESTS=OFF
echo "== checking the i686 machine code: functions that use wide registers leave them clean"
find "$root/build/i686" -path '*/CMakeFiles/*.dir/*.obj' -print0 |
  xargs -0 python3 scripts/check-upper-state.py --objdump i686-w64-mingw32-objdump

# Each test program runs on an Xvfb screen of its own (scripts/wine-run.sh). The programs
# spend much of their time waiting (sound played in real time, X input, Wine starting up),
# so two more run at once than there are cores.
echo "== testing"
ctest --test-dir build/x86_64 --output-on-failure -j "${ZYL_JOBS:-$(( $(nproc) + 2 ))}" --timeout 300
