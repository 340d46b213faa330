#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the tests and the demo need, when any is missing. The
# names are the same on Debian 12 (bookworm) and Debian 13 (trixie). Extra package names may be
# passed as arguments. --core installs only what the Qt-free core and its tests need (the compiler,
# CMake, Ninja, GoogleTest), for a build with -DVELK_CORE_ONLY=ON -DVELK_BENCH=OFF.
set -euo pipefail

core=(g++ cmake ninja-build libgtest-dev libgmock-dev)
if [ "${1:-}" = "--core" ]; then
  shift
  packages=("${core[@]}" "$@")
else
  packages=("${core[@]}" qt6-base-dev libqcustomplot-dev libbenchmark-dev xvfb xauth
    fonts-ipaexfont-gothic fonts-noto-color-emoji qt6-translations-l10n locales
    # Found by CMake through pkg-config (libqrencode).
    pkg-config
    # Alarms: e-mail through libcurl, and the SMTP server the tests start.
    libcurl4-openssl-dev python3-aiosmtpd
    # The web page: QR codes, the chart script, and the browser and client the tests drive.
    libqrencode-dev libjs-dygraphs chromium curl
    # Export to a time-series database: the servers the tests start.
    influxdb influxdb-client
    victoria-metrics
    # MQTT: the client library, and the broker and subscriber the tests start; Node.js runs the
    # guide's Node-RED flow.
    libmosquitto-dev mosquitto mosquitto-clients openssl nodejs
    "$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
