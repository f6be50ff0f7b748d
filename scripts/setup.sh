#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (as root), once.
set -euo pipefail
pkgs=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
      wine64 libasound2 xvfb xauth x11-apps x11-utils xdotool imagemagick
      cups cups-bsd printer-driver-cups-pdf poppler-utils python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
