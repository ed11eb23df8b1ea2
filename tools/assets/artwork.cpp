#include "tools/assets/artwork.h"

// Stand-in until the pictures exist: an empty library, in which every lookup fails.
std::vector<std::uint8_t> library_build() { return {}; }
