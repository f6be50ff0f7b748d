#!/usr/bin/env bash
# Sets up, builds and runs the program.
#  - With an X display ($DISPLAY): the program runs there; the right mouse button is the gun.
#    QUIBREL_SHOTS="x,y x,y ..." also starts the gun simulator, which fires at those points
#    of the window (client coordinates); the command returns when the program has ended
#    (Escape).
#  - Without one: the program runs on an Xvfb screen of its own with the gun simulator,
#    which fires a few shots; a picture of the window is saved, and after a few seconds the
#    program is ended. The script says where the picture is.
# QUIBREL_BUILD=<build directory> runs the program of that (x86_64) build as it is, without
# setting up or building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ -n "${QUIBREL_BUILD:-}" ]; then
  bin=$(cd "$QUIBREL_BUILD" && pwd)
else
  bash scripts/setup.sh
  mkdir -p "$root/build"
  bash scripts/build.sh x86_64 >"$root/build/run-build.log" 2>&1 || { tail -40 "$root/build/run-build.log"; exit 1; }
  bin=$root/build/x86_64
fi
exe=$bin/quibrel/quibrel.exe
sim=$bin/platform/gunport/gunsim.exe
if [ ! -f "$exe" ]; then
  echo "The library is built, but the program is not: the game application is missing."
  exit 1
fi
# The program finds its pictures under its start directory (images/).
cd "$bin/quibrel"

# Wine's sound layer finds no sound card and says so on every start, in lines that tell
# nothing about the program: they are left out of what reaches the terminal.
quiet_alsa() { grep --line-buffered -v "^ALSA lib" || true; }

if [ -n "${DISPLAY:-}" ]; then
  export ZYL_PRIVATE_DISPLAY=0
  if [ -n "${QUIBREL_SHOTS:-}" ]; then
    # The simulator ends the program after an hour, or ends with it when a player does.
    # shellcheck disable=SC2086
    set -- "$sim" --run "$exe" --start 1500 --interval 700 --linger 3600000 $QUIBREL_SHOTS
  else
    set -- "$exe" "$@"
  fi
  # Only the error output is filtered; the standard output reaches the terminal as it is.
  { "$root/scripts/wine-run.sh" quibrel "$@" 2>&1 1>&3 3>&- | quiet_alsa >&2; } 3>&1
  exit 0
fi

echo "no display: running under Xvfb with the gun simulator"
. "$root/scripts/xvfb.sh"
trap 'zyl_stop_xvfb' EXIT
zyl_start_xvfb DISPLAY 1024x768x24
export ZYL_PRIVATE_DISPLAY=0
out=$bin/quibrel/run
mkdir -p "$out"
picture=$out/quibrel.png
rm -f "$picture" "$out/gunsim.log"
# Shots at four of the nine targets of the start layout (rows of three, 130 x 148 each),
# then the simulator waits while the picture is taken, then ends the program.
"$root/scripts/wine-run.sh" quibrel "$sim" --run "$exe" --start 1500 --interval 600 --linger 2500 \
  65,74 195,74 325,222 65,370 >"$out/gunsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 300); do
  grep -q "shots done" "$out/gunsim.log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 0.5
geometry=$(xdotool search --name 'Reset' getwindowgeometry --shell 2>/dev/null | tr '\n' ' ' || true)
xwd -root -display "$DISPLAY" | convert xwd:- /tmp/quibrel-screen.$$.png
if [[ $geometry =~ X=([0-9]+).*Y=([0-9]+).*WIDTH=([0-9]+).*HEIGHT=([0-9]+) ]]; then
  convert /tmp/quibrel-screen.$$.png -crop "${BASH_REMATCH[3]}x${BASH_REMATCH[4]}+${BASH_REMATCH[1]}+${BASH_REMATCH[2]}" +repage "$picture"
else
  cp /tmp/quibrel-screen.$$.png "$picture"
fi
rm -f /tmp/quibrel-screen.$$.png
wait "$sim_pid" || true
quiet_alsa <"$out/gunsim.log"
echo "picture of the window: $picture"
