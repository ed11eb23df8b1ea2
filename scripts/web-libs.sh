#!/usr/bin/env bash
# Builds libxmp and libjpeg-turbo for WebAssembly from Debian's own source packages, at the
# versions the native build links, into build/web-libs (kept there: a second run does nothing).
# Emscripten's ports would download their sources; these come from the same apt mirrors as the
# rest of the system. Each library's licence is kept beside its output.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$(pwd)/build/web-libs}"
src="$out/src"
prefix="$out/prefix"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The source version of the installed runtime package: the one the native demo links.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

xmp_version=$(source_version libxmp4)
jpeg_version=$(source_version libjpeg62-turbo)
stamp="$out/built-xmp-$xmp_version-jpeg-$jpeg_version"
[ -f "$stamp" ] && exit 0

rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix/lib" "$prefix/include" "$out/licences"
(cd "$src" &&
  apt-get source -qq --download-only "libxmp=$xmp_version" "libjpeg-turbo=$jpeg_version" &&
  for dsc in ./*.dsc; do dpkg-source -x "$dsc" >/dev/null; done)  # with Debian's patches

xmp_dir=$(ls -d "$src"/libxmp-*/)
(cd "$xmp_dir" &&
  emconfigure ./configure --disable-shared --enable-static --host=wasm32 --prefix="$prefix" \
    >/dev/null &&
  emmake make -j "$jobs" >/dev/null &&
  cp lib/libxmp.a "$prefix/lib/" && cp include/xmp.h "$prefix/include/")
cp "$xmp_dir/debian/copyright" "$out/licences/libxmp.copyright"
if [ -f "$xmp_dir/docs/COPYING.LIB" ]; then
  cp "$xmp_dir/docs/COPYING.LIB" "$out/licences/libxmp.COPYING.LIB"
fi

jpeg_dir=$(ls -d "$src"/libjpeg-turbo-*/)
# No SIMD: libjpeg-turbo's SIMD code is x86 and Arm assembly; its C paths give the same pixels.
# The type sizes are wasm32's: CMake would measure them by running test programs under node.
emcmake cmake -S "$jpeg_dir" -B "$src/jpeg-build" -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF \
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 \
  -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
emmake make -C "$src/jpeg-build" -j "$jobs" jpeg-static >/dev/null
cp "$src/jpeg-build/libjpeg.a" "$prefix/lib/"
cp "$jpeg_dir"/jpeglib.h "$jpeg_dir"/jmorecfg.h "$jpeg_dir"/jerror.h "$src/jpeg-build/jconfig.h" \
  "$prefix/include/"
cp "$jpeg_dir/LICENSE.md" "$out/licences/libjpeg-turbo.LICENSE.md"
cp "$jpeg_dir/README.ijg" "$out/licences/libjpeg-turbo.README.ijg"
cp "$jpeg_dir/debian/copyright" "$out/licences/libjpeg-turbo.copyright"
touch "$stamp"
