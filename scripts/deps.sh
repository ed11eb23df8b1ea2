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
  # The browser build and its checks: Emscripten, the sources of libxmp and libjpeg-turbo (apt-get
  # source), headless Chromium; node and npm unless the machine has its own.
  emscripten dpkg-dev chromium
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# apt-get source needs deb-src entries: the twins of the Debian sources already configured.
debsrc=/etc/apt/sources.list.d/dimsk-deb-src.sources
need_debsrc=0
if ! apt-cache showsrc libxmp 2>/dev/null | grep -q '^Version:'; then
  need_debsrc=1
fi
[ ${#missing[@]} -eq 0 ] && [ $need_debsrc -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing; install them as root with:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  [ $need_debsrc -eq 1 ] && echo "and add deb-src entries for your Debian sources (for apt-get source)"
  exit 1
fi

if [ $need_debsrc -eq 1 ]; then
  echo "adding deb-src entries: $debsrc"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$debsrc" ] && continue
    # Only the stanzas of Debian's own archives, each as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /^Types: deb\n/ && /URIs: [^\n]*debian/ {
           sub(/^Types: deb\n/, "Types: deb-src\n"); print }' "$f"
  done | "${as_root[@]}" tee "$debsrc" >/dev/null
  # One-line sources, where a machine still has them.
  lines=$(grep -h '^deb http[^ ]*debian' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' || true)
  [ -n "$lines" ] && echo "$lines" | "${as_root[@]}" tee "${debsrc%.sources}.list" >/dev/null
fi

echo "installing: ${missing[*]:-nothing; reading the new sources}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
