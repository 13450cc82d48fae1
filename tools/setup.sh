#!/usr/bin/env bash
# Installs, from Debian's packages, whatever building and testing Tomekeep
# needs and the machine lacks, and any further packages named on the command
# line (tools/fuzz.sh adds its compiler). Does nothing when everything is there.
set -euo pipefail

packages=("$@"
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libsqlcipher-dev libjpeg-dev libgtest-dev
  fonts-dejavu-core desktop-file-utils poppler-utils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
