// The music of the demo: the XM module "shadow.xm", composed and synthesized by our own code.
#pragma once

#include <cstdint>
#include <vector>

// The whole module file, byte for byte the same on every call.
std::vector<std::uint8_t> module_build();
