#include "tools/assets/module.h"

// Stand-in until the composition exists: an empty file, which the music kit rejects.
std::vector<std::uint8_t> module_build() { return {}; }
