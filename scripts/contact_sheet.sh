#!/usr/bin/env bash
# Remakes docs/contact-sheet.jpg: one frame from the middle of each of the nine scenes, taken by
# dimsk-capture --at and laid out by ImageMagick's montage. Run it after the pictures, the models
# or the music change (it finds the scenes' times from the capture's own log, so it needs no edit).
#   scripts/contact_sheet.sh [BUILD]      (BUILD defaults to build; make build first)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build/data"
# Where each scene begins and ends, at ten frames a second: enough to find its middle.
"$build/dimsk-capture" --fps 10 --log "$work/scenes.log" >/dev/null 2>"$work/log.err" ||
  { cat "$work/log.err"; exit 1; }
times=$(awk '{ if (!($5 in first)) first[$5] = $2; last[$5] = $2 }
             END { for (s = 1; s <= 9; s++) printf "%s%.4f", (s > 1 ? "," : ""), (first[s] + last[s]) / 2 }' \
            "$work/scenes.log")
"$build/dimsk-capture" --at "$times" --out "$work/at" >/dev/null 2>"$work/at.err" ||
  { cat "$work/at.err"; exit 1; }

names=(intro sky house blobs depth greetings stars sphere tori)
frames=()
scene=0
IFS=, read -ra moments <<<"$times"
for t in "${moments[@]}"; do
  frames+=(-label "$((scene + 1)) ${names[$scene]} (${t%.*} s)" "$work/at/at-$t.png")
  scene=$((scene + 1))
done
montage "${frames[@]}" -tile 3x3 -geometry 320x240+4+4 -background '#202020' -fill '#e0e0e0' \
  -pointsize 14 -quality 88 "$root/docs/contact-sheet.jpg"
echo "wrote $root/docs/contact-sheet.jpg (scenes at $times s)"
