// Whole-frame passes are plain loops that the compiler vectorises. Built for any x86-64, those
// loops get only SSE2, which has no 32-bit lane multiply, so a blend costs several instructions per
// lane; marked with DIMSK_VECTOR_CLONES, a pass is compiled twice, once for AVX2 and once for the
// baseline, and the loader picks the clone the processor runs. Integer arithmetic only: both clones
// give the same result bit for bit. Clang (the fuzz build) wants the attribute on every
// declaration, the headers' too, so its builds take the baseline alone.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define DIMSK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DIMSK_VECTOR_CLONES
#endif

// For hand-written vector code: everything between DIMSK_AVX2_BEGIN and DIMSK_AVX2_END is compiled
// for AVX2 whatever the rest of the build targets, and must run only where
// __builtin_cpu_supports("avx2") says so. AVX2 has no fused multiply-add, so each operation rounds
// as in the baseline build.
#if defined(__clang__)
#define DIMSK_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define DIMSK_AVX2_END _Pragma("clang attribute pop")
#else
#define DIMSK_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define DIMSK_AVX2_END _Pragma("GCC pop_options")
#endif
