#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and demonstrate the data source.
set -euo pipefail
PKGS=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
      qt6-base-dev qt6-translations-l10n libgtest-dev libgmock-dev libbenchmark-dev
      libtiff-dev libtiff-tools libjpeg-dev libjpeg-turbo-progs libpng-dev zlib1g-dev libdeflate-dev
      imagemagick netpbm curl python3 python3-pyftpdlib xvfb xauth
      libssl-dev openssl python3-openssl vsftpd
      fonts-dejavu-core fonts-droid-fallback
      libsecret-1-dev gnome-keyring dbus-daemon dbus-bin
      libsane-dev sane-utils python3-sane python3-pil)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
