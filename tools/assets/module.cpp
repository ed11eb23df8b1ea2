/*
 * Composes the song and serializes it into XM module bytes.
 */
#include "tools/assets/module.h"

#include "tools/assets/song.h"
#include "tools/assets/xm_writer.h"

std::vector<std::uint8_t> module_build() { return xm_write(song_compose()); }
