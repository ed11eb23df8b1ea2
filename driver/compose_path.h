// Which vector bodies the 2D passes run: four pixels to a 16-byte vector (any processor), eight to
// a 32-byte one (x86-64 with AVX2; the blur's chains take two pixels to a 16-byte vector there) or
// sixteen to a 64-byte one (x86-64 with AVX-512BW). By default each pass takes the widest the
// processor runs; every path gives the same pixels, and the tests hold each of them to the
// per-pixel rules.
#pragma once

enum class ComposePath { kFour, kEight, kSixteen };

// Makes every pass take `path` from now on; false (and no change) where the processor lacks it.
bool compose_use_path(ComposePath path);

// Every pass back to the widest path the processor runs.
void compose_use_widest_path();
