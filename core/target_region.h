// A stretch of a file compiled for more instructions than the build's baseline, for the paths
// that pick their instructions at run time (core/processor.h says which ones may run):
//
//   DIMSK_TARGET_BEGIN("avx2")
//   ... functions compiled for AVX2 ...
//   DIMSK_TARGET_END
//
// DIMSK_TARGET_BEGIN_GCC_TUNED takes, for GCC alone, tuning options beside the features (clang's
// target attribute knows only features).
#pragma once

#define DIMSK_PRAGMA(...) _Pragma(#__VA_ARGS__)

#if defined(__clang__)
#define DIMSK_TARGET_BEGIN(features) \
  DIMSK_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define DIMSK_TARGET_BEGIN_GCC_TUNED(features, gcc_tuning) DIMSK_TARGET_BEGIN(features)
#define DIMSK_TARGET_END DIMSK_PRAGMA(clang attribute pop)
#else
#define DIMSK_TARGET_BEGIN(features) DIMSK_PRAGMA(GCC push_options) DIMSK_PRAGMA(GCC target(features))
#define DIMSK_TARGET_BEGIN_GCC_TUNED(features, gcc_tuning) \
  DIMSK_PRAGMA(GCC push_options) DIMSK_PRAGMA(GCC target(features, gcc_tuning))
#define DIMSK_TARGET_END DIMSK_PRAGMA(GCC pop_options)
#endif
