// Our six 3D scenes, modelled here from closed solids and written as 3DS files for the library.
// Each is built for what its scene does to it: the objects it turns, the camera and light it moves,
// the tracks it plays; every face has a material, and every material is one the renderer draws
// without a texture (flat lit in its own colour, or added to the frame).
#pragma once

#include <vector>

#include "tools/assets/library_writer.h"
#include "tools/assets/tds_writer.h"

TdsFile model_sky();     // "skyb.3ds": a floating island with a tower and pines, object 0, turning
TdsFile model_house();   // "hda.3ds": a cottage on a lawn among pines; omni light 0 circles it
TdsFile model_depth();   // "depth.3ds": a cog, a crystal and a trefoil knot spinning in place
TdsFile model_stars();   // "stars.3ds": six glowing stars orbiting a ringed planet, keyframed
TdsFile model_normal();  // "normal.3ds": a sphere of two poles and 11 rings of 20, two-tone
TdsFile model_torus();   // "torus.3ds": three nested rings turning like a gyroscope

// The six files as library members, in the order above.
std::vector<LibraryMember> model_members();
