#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its benchmarks need, when any is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libsqlite3-dev sqlite3 libfreexl-dev
          libgtest-dev fonts-liberation2 fonts-dejavu-core clang libclang-rt-14-dev clang-tidy clang-format)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
