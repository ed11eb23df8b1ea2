#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SECONDS [TARGET...]: runs the fuzz targets of BUILD_DIR (all of them, or the
# ones named) for SECONDS seconds, all at once, from seeds made of the generated library's small
# members, the generated module and a few tiny pictures, and keeps each target's corpus in
# BUILD_DIR/fuzz/NAME between runs. Exits non-zero if any target found a fault (its reproducer is
# left in BUILD_DIR/fuzz/NAME-findings).
set -euo pipefail

build=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz.sh BUILD_DIR SECONDS}
shift 2
work="$build/fuzz"
seeds="$work/seeds"
mkdir -p "$seeds/pcx" "$seeds/jpeg" "$seeds/library" "$seeds/tds" "$seeds/tga" "$seeds/xm"

# --- seeds -----------------------------------------------------------------------------------
byte() { printf "\\x$(printf %02x "$1")"; }

# library_entry NAME FILE: one library entry (name, zero, 32-bit little-endian size, data).
library_entry() {
  local size
  size=$(stat -c %s "$2")
  printf '%s\0' "$1"
  byte $((size & 255)); byte $((size >> 8 & 255)); byte $((size >> 16 & 255)); byte $((size >> 24 & 255))
  cat "$2"
}

# The members of the generated library, each into DIR/NAME when it is at most 64 KiB: the seeds
# then look like what the readers see in a run.
split_library() {
  local library=$1 dir=$2 offset=0 total name size
  total=$(stat -c %s "$library")
  while [ "$offset" -lt "$total" ]; do
    local -a bytes
    # The bytes end without a newline, so read reports the end of its input: not an error.
    read -r -a bytes < <(dd if="$library" iflag=skip_bytes,count_bytes skip="$offset" count=260 \
                           status=none | od -An -tu1 -v | tr '\n' ' ') || true
    name="" ; local i=0
    while [ "$i" -lt "${#bytes[@]}" ] && [ "${bytes[$i]}" -ne 0 ]; do
      name+=$(printf "\\x$(printf %02x "${bytes[$i]}")"); i=$((i + 1))
    done
    [ "$i" -ge $((${#bytes[@]} - 4)) ] && break  # a damaged library: stop at what is readable
    size=$((bytes[i + 1] | bytes[i + 2] << 8 | bytes[i + 3] << 16 | bytes[i + 4] << 24))
    offset=$((offset + i + 5))
    if [ "$size" -le 65536 ] && [[ "$name" =~ ^[A-Za-z0-9._-]+$ ]]; then
      dd if="$library" iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none \
        > "$dir/$name"
    fi
    offset=$((offset + size))
  done
}

members="$work/members"
rm -rf "$members" && mkdir -p "$members"
[ -s "$build/data/auto" ] && split_library "$build/data/auto" "$members"
cp "$members"/*.pcx "$seeds/pcx/" 2>/dev/null || true
cp "$members"/*.jpg "$seeds/jpeg/" 2>/dev/null || true
cp "$members"/*.3ds "$seeds/tds/" 2>/dev/null || true

# Tiny pictures of every kind the readers meet, so that a fresh checkout has seeds too.
convert -size 16x8 gradient:red-blue -type TrueColor -alpha off "pcx:$seeds/pcx/tiny-rgb.pcx"
convert -size 17x9 plasma:fractal -seed 7 -colors 40 -type Palette "pcx:$seeds/pcx/tiny-indexed.pcx"
convert -size 24x16 gradient:yellow-navy "ppm:$work/tiny.ppm"
cjpeg -quality 80 -outfile "$seeds/jpeg/tiny.jpg" "$work/tiny.ppm"
cjpeg -progressive -outfile "$seeds/jpeg/tiny-progressive.jpg" "$work/tiny.ppm"
cjpeg -grayscale -outfile "$seeds/jpeg/tiny-grey.jpg" "$work/tiny.ppm"
cjpeg -sample 1x1 -restart 1 -outfile "$seeds/jpeg/tiny-444-restart.jpg" "$work/tiny.ppm"
{
  library_entry "intro.jpg" "$seeds/jpeg/tiny.jpg"
  library_entry "" "$seeds/jpeg/tiny-grey.jpg"
  library_entry "logo.pcx" "$seeds/pcx/tiny-rgb.pcx"
} > "$seeds/library/three-members"
printf 'logo.pcx\0\0\0\0\0' > "$seeds/library/empty-member"
# The generated library's first entries, cut off where a lookup would run into the end of file.
[ -s "$build/data/auto" ] && head -c 65536 "$build/data/auto" > "$seeds/library/generated-head"

# Our own pictures as TGA files of both kinds the reader takes, kept small so that runs are fast.
for picture in "$members"/*.pcx; do
  [ -e "$picture" ] || break
  base=$(basename "$picture" .pcx)
  convert "$picture" -resize 40x25 -type TrueColor "tga:$seeds/tga/$base-24.tga"
  convert "$picture" -resize 40x25 -type Palette -colors 200 "tga:$seeds/tga/$base-8.tga"
done
convert -size 6x4 gradient:red-blue -type TrueColor -compress None "tga:$seeds/tga/tiny-24.tga"
# The generated module, whole and cut off after its first patterns.
if [ -s "$build/data/shadow.xm" ]; then
  cp "$build/data/shadow.xm" "$seeds/xm/shadow.xm"
  head -c 32768 "$build/data/shadow.xm" > "$seeds/xm/shadow-head.xm"
fi

# --- runs ------------------------------------------------------------------------------------
declare -A seed_dir=(
  [library_find]="$seeds/library" [pcx_read]="$seeds/pcx" [pcx_read_indexed]="$seeds/pcx"
  [library_read_jpeg]="$seeds/jpeg" [tds_read]="$seeds/tds" [tga_read]="$seeds/tga"
  [xm_load]="$seeds/xm" [library_read_pcx]="$seeds/pcx" [jpeg_read_file]="$seeds/jpeg"
  [tds_render]="$seeds/tds"
)
# libjpeg is not instrumented, so its markers come from a dictionary rather than from coverage.
# The module seed is large: inputs may be as long as it is. A 3DS input is drawn four times over
# the whole frame: thousands of faces that fill it take seconds under the sanitizers, and far
# longer on a loaded machine, without being a hang (the later option wins).
dict_dir="$(dirname "$0")/../fuzz"
declare -A options=([library_read_jpeg]="-dict=$dict_dir/jpeg.dict" [tds_read]="-dict=$dict_dir/tds.dict"
                    [jpeg_read_file]="-dict=$dict_dir/jpeg.dict"
                    [tds_render]="-dict=$dict_dir/tds.dict -timeout=60"
                    [xm_load]="-max_len=1048576")
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(library_find pcx_read pcx_read_indexed library_read_jpeg tds_read
                                     tga_read xm_load library_read_pcx jpeg_read_file tds_render)
pids=() names=()
for name in "${targets[@]}"; do
  binary="$build/fuzz-$name"
  [ -x "$binary" ] || { echo "fuzz.sh: $binary is missing" >&2; exit 1; }
  mkdir -p "$work/$name" "$work/$name-findings"
  # Libjpeg's warnings would flood the log: the targets' own output is closed (fd mask 3), the
  # fuzzer's reports are not. The extra options are split into words on purpose.
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$work/$name-findings/" ${options[$name]:-} \
    "$work/$name" "${seed_dir[$name]}" > "$work/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then result="no finding"; else result="FOUND A FAULT"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo "?")
  corpus=$(ls "$work/$name" | wc -l)
  printf '%-20s %s: %s executions in %s s, corpus %s inputs (log %s)\n' \
    "$name" "$result" "$runs" "$seconds" "$corpus" "$work/$name.log"
done
exit $status
