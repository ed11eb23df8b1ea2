#include "tools/capture/frame_rgb.h"

#include <algorithm>
#include <cstddef>

#include "core/processor.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DIMSK_RGB_SHUFFLE 1
#endif

namespace {

// Through plain restrict pointers: a byte store through the span could alias anything, and the
// compiler would reread the addresses after every one of them.
void plain_to_rgb(const Pixel32* __restrict in, std::uint8_t* __restrict out, std::size_t first,
                  std::size_t count) {
  for (std::size_t i = first; i < count; ++i) {
    const Pixel32 p = in[i];
    out[3 * i] = pixel_red(p);
    out[3 * i + 1] = pixel_green(p);
    out[3 * i + 2] = pixel_blue(p);
  }
}

#if DIMSK_RGB_SHUFFLE
// Sixteen pixels at a time: a byte shuffle takes each four to twelve bytes of red, green, blue
// (and four zeros), and shifts join the four pieces into three whole 16-byte stores. Returns how
// many pixels it did; the plain loop does the rest.
__attribute__((target("ssse3"))) std::size_t shuffle_to_rgb(const Pixel32* in,
                                                            std::uint8_t* out,
                                                            std::size_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto* from = reinterpret_cast<const __m128i*>(in + i);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(from), order);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(from + 1), order);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(from + 2), order);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(from + 3), order);
    auto* to = reinterpret_cast<__m128i*>(out + 3 * i);
    _mm_storeu_si128(to, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return i;
}
#endif

}  // namespace

void frame_to_rgb(std::span<const Pixel32> pixels, std::span<std::uint8_t> rgb) {
  const std::size_t count = std::min(pixels.size(), rgb.size() / 3);
  std::size_t done = 0;
#if DIMSK_RGB_SHUFFLE
  static const bool has_shuffle = processor_has_ssse3();
  if (has_shuffle) done = shuffle_to_rgb(pixels.data(), rgb.data(), count);
#endif
  plain_to_rgb(pixels.data(), rgb.data(), done, count);
}
