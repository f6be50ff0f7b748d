#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine in a private prefix of the build tree:
#   wine-run.sh <prefix-name> <program.exe> [args...]
# The prefix is a fresh hard-linked copy of one template prefix (made once by wineboot),
# so every test starts with its own empty Windows directory. A persistent wineserver
# serves the prefix while the program runs.
set -u
name=$1; shift
exe=$1; shift
case "$exe" in /*) ;; *) exe=$PWD/$exe ;; esac
bindir=$(dirname "$exe")
while [ ! -f "$bindir/CMakeCache.txt" ] && [ "$bindir" != / ]; do bindir=$(dirname "$bindir"); done
root=${ZYL_WINE_ROOT:-$bindir/wine}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

tmpl=$root/template
mkdir -p "$root/prefixes"
(
  flock 9
  if [ ! -f "$tmpl/.ready" ]; then
    rm -rf "$tmpl"
    WINEPREFIX=$tmpl "$WINE" wineboot -i >/dev/null 2>&1
    WINEPREFIX=$tmpl "$WINESERVER" -w
    touch "$tmpl/.ready"
  fi
) 9>"$root/.template.lock"

pfx=$root/prefixes/$name
rm -rf "$pfx"
cp -al "$tmpl" "$pfx"
# Files Wine rewrites in place get real copies, so no test can change the template.
for f in "$pfx"/*.reg; do cp --remove-destination "$tmpl/$(basename "$f")" "$f"; done
# Every program gets an X screen of its own, so tests running side by side never share the
# pointer, the focus or the windows. A test that needs the game-sized screen says so with
# ZYL_USE_SMALL_DISPLAY=1 (set_tests_properties(... ENVIRONMENT ZYL_USE_SMALL_DISPLAY=1)).
# ZYL_PRIVATE_DISPLAY=0 keeps the caller's DISPLAY instead (to watch a program run).
if [ "${ZYL_PRIVATE_DISPLAY:-1}" = 1 ] && command -v Xvfb >/dev/null; then
  . "$(dirname "$0")/xvfb.sh"
  trap 'zyl_stop_xvfb' EXIT
  size=1024x768x24
  [ "${ZYL_USE_SMALL_DISPLAY:-0}" = 1 ] && size=640x480x24
  zyl_start_xvfb DISPLAY "$size" || exit 1
fi
export WINEPREFIX=$pfx
export ZYL_TEST_PREFIX=$pfx
"$WINESERVER" -p >/dev/null 2>&1 </dev/null
# The program runs under zyl_session (tools/session): it brings the session's desktop up
# first, however long a busy machine takes (a program that finds none ready within Wine's
# ten seconds can make no window), and gives back the program's own exit code (Wine kills a
# process whose libraries take longer than a second to shut down after its last thread).
session=$bindir/tools/zyl_session.exe
if [ -f "$session" ]; then
  winexe=${exe//\//\\}
  "$WINE" "$session" "Z:$winexe" "$@"
else
  "$WINE" "$exe" "$@"
fi
rc=$?
"$WINESERVER" -k >/dev/null 2>&1
exit $rc
