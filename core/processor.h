// What the processor running the program offers beyond the build's baseline, for the paths that
// pick their instructions at run time.
#pragma once

// Whether the processor has AVX2; false on anything but x86-64.
inline bool processor_has_avx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Whether the processor has AVX-512 with its byte and word instructions (AVX-512BW); false on
// anything but x86-64.
inline bool processor_has_avx512bw() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}
