// What the processor running the program offers beyond the build's baseline, for the paths that
// pick their instructions at run time.
#pragma once

// Each answer is false on anything but x86-64. The feature's name must be a literal for the
// compiler's query, hence one function a feature.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DIMSK_PROCESSOR_HAS(feature) __builtin_cpu_supports(feature)
#else
#define DIMSK_PROCESSOR_HAS(feature) false
#endif

// Whether the processor has SSSE3 (byte shuffles within 16-byte registers).
inline bool processor_has_ssse3() { return DIMSK_PROCESSOR_HAS("ssse3"); }

// Whether the processor has AVX2.
inline bool processor_has_avx2() { return DIMSK_PROCESSOR_HAS("avx2"); }

// Whether the processor has the AVX-512 foundation (AVX-512F): 512-bit registers of doubles,
// floats and 32- and 64-bit integers, and mask registers.
inline bool processor_has_avx512f() { return DIMSK_PROCESSOR_HAS("avx512f"); }

// Whether the processor has AVX-512 with its byte and word instructions (AVX-512BW) and their
// 128- and 256-bit forms (AVX-512VL), which the regions compiled for it may use.
inline bool processor_has_avx512bw() {
  return DIMSK_PROCESSOR_HAS("avx512bw") && DIMSK_PROCESSOR_HAS("avx512vl");
}

// Whether the processor has AVX-512BW and the byte permutes across a whole register (AVX-512VBMI).
inline bool processor_has_avx512vbmi() {
  return processor_has_avx512bw() && DIMSK_PROCESSOR_HAS("avx512vbmi");
}
