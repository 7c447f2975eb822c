#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail
pkgs=(cmake g++ ninja-build clang-format pkg-config qt6-base-dev libcurl4-openssl-dev
      # The window library asks the X11 window manager through xcb (platform/window).
      libxcb1-dev
      # Opening the help page and the HTML reports in the desktop's browser (xdg-open).
      xdg-utils
      libgtest-dev libbenchmark-dev
      # The tests read the HTML reports with libxml2's HTML parser.
      libxml2-dev
      python3 python3-aiosmtpd python3-dbfread fonts-liberation fonts-dejavu-core
      # The tests that need a real window manager: an X server of their own, openbox, xprop
      # (x11-utils) to read the stacking order, and what Qt's xcb platform loads.
      xvfb openbox x11-utils xdotool libqt6gui6 libxcb-cursor0)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
