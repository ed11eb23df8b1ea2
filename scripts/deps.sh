#!/usr/bin/env bash
# Installs every Debian package that building, testing, capturing and fuzzing need.
# Idempotent and quick when all of them are already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libxmp-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libjpeg-turbo-progs imagemagick ffmpeg assimp-utils openmpt123 sox
  xvfb xauth xdotool openbox x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing; install them as root with:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
