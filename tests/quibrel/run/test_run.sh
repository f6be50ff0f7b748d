#!/usr/bin/env bash
# The run command on a display: scripts/run.sh with QUIBREL_SHOTS starts the program and the
# gun simulator; once the shots are fired a player ends the program with Escape, and the
# command must return soon after, with none of Wine's "ALSA lib" lines in its output.
#   test_run.sh <x86_64 build directory>
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
run_pid=
. "$root/scripts/xvfb.sh"
cleanup() {
  # The run command and everything it started (its own process group), if still there.
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill -- "-$run_pid" 2>/dev/null
    WINEPREFIX=$build/wine/prefixes/quibrel /usr/lib/wine/wineserver -k >/dev/null 2>&1
  fi
  zyl_stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- output:"; cat "$work/out"
  echo "--- error output:"; cat "$work/err"
  exit 1
}
zyl_start_xvfb DISPLAY 1024x768x24 || exit 1

QUIBREL_BUILD=$build QUIBREL_SHOTS="65,74" setsid bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err" </dev/null &
run_pid=$!
for _ in $(seq 900); do
  grep -q "shots done" "$work/out" && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "^shot 1 at 65,74: trigger read" "$work/out" || fail "the simulator fired no shot"

# A player presses Escape in the program's window.
window=$(xdotool search --sync --name 'Reset' | head -n1)
[ -n "$window" ] || fail "no window of the program"
xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 300); do
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$run_pid" 2>/dev/null && fail "the run command did not return 30 s after the program was ended"
wait "$run_pid"
rc=$?
[ "$rc" = 0 ] || fail "the run command returned $rc"
grep -q "the program has ended" "$work/out" || fail "the simulator did not see the program end"
if grep -q "ALSA lib" "$work/out" "$work/err"; then
  fail "Wine's ALSA lines reached the terminal"
fi
echo "run command returned after Escape; no ALSA lines"
