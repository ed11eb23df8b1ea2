#!/bin/bash
# The ray caster's tests built for WebAssembly with SIMD128, as the browser build compiles the
# engine, and run under node: the SIMD128 caster (the two-lane path there) against the plain one.
# Needs emscripten, node and GoogleTest's sources (/usr/src/googletest, Debian's googletest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/web-raytrace-test}
gtest=/usr/src/googletest/googletest
mkdir -p "$out"
flags=(-std=c++20 -O2 -msimd128 -sNO_DISABLE_EXCEPTION_CATCHING -DGTEST_HAS_PTHREAD=0
  -I"$gtest/include" -I"$gtest" -I"$root" -include "$root/web/libcxx_compat.h")
objects=()
sources=("$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc" "$root/tests/raytrace_test.cpp"
  "$root/tests/raytrace_paths_test.cpp" "$root"/raytrace/*.cpp)
for src in "${sources[@]}"; do
  obj="$out/$(basename "$src").o"
  em++ "${flags[@]}" -c "$src" -o "$obj"
  objects+=("$obj")
done
# Linked without optimisation: Debian's emscripten lacks the module its JavaScript optimiser needs.
em++ -O0 "${objects[@]}" -sNO_DISABLE_EXCEPTION_CATCHING -sALLOW_MEMORY_GROWTH=1 \
  -sINITIAL_MEMORY=67108864 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sNODERAWFS=1 \
  -o "$out/raytrace_tests.js"
node "$out/raytrace_tests.js"
