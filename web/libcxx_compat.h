// Included before every source of the browser build: what Debian's Emscripten (3.1.6, its libc++
// from before C++20 was complete) lacks of the standard library the engine uses.
#pragma once

#include <bit>

#if defined(__cplusplus) && !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
