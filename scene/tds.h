// Reads 3D Studio (.3ds) files into a Scene, then prepares every object of the scene for drawing.
//
// Reads: triangle meshes (vertices, faces with their flags, face-material lists, mapping),
// materials (name, diffuse colour, shading, two-sided, additive, wire, texture map present), omni
// and spot lights, cameras, and from the keyframer the frame range and the position tracks of
// objects, cameras and camera targets. Every other chunk is skipped by its length. Not read:
// rotation and scale tracks, smoothing groups, local axes, texture file names, specular and
// ambient colours, light attenuation, camera ranges.
//
// Limits: names keep 15 bytes (the rest of a longer name is skipped). A file is refused, with a
// message naming the chunk and the byte where it goes wrong and exit status 1, when a chunk is
// shorter than its header or runs past its parent or the member, a count promises more than its
// chunk holds, an index names a face or vertex that does not exist, a material chunk or a track
// comes before what it belongs to, a keyframer node names nothing in the scene, or a position or
// mapping coordinate is not a finite number (or, where stored as an integer, does not fit one).
#pragma once

#include "image/library.h"
#include "scene/scene.h"

// Finds the member (library_find ends the program when it is missing) and reads it from the
// library's stream, which stays open. Adds to what the scene already holds.
void scene_load_from_library(Scene& scene, const char* member_name, DataLibrary& library);

// Reads a file on disk. Adds to what the scene already holds.
void scene_load_from_file(Scene& scene, const char* path);
