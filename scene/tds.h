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
// Failure whose text names the chunk and the byte where it goes wrong, when a chunk is
// shorter than its header or runs past its parent or the member, a count promises more than its
// chunk holds, an index names a face or vertex that does not exist, a material chunk or a track
// comes before what it belongs to, a keyframer node names nothing in the scene, or a position or
// mapping coordinate is not a finite number (or, where stored as an integer, does not fit one).
#pragma once

#include "image/library.h"
#include "scene/scene.h"

// The loaders add to what the scene already holds. They fail with library_find's failure, with
// kErrorReadFile, kErrorSeekFile or kErrorNot3ds, with kErrorOpenFile and the file explained
// (scene_load_from_file), or with a text after the engine's banner for a damaged file. After a
// failure the scene holds the part of the file read before it, not prepared for drawing: a caller
// that goes on drops the scene.

// Finds the member and reads it from the library's stream, which stays open.
Failure scene_load_from_library(Scene& scene, const char* member_name, DataLibrary& library);

// Reads a file on disk.
Failure scene_load_from_file(Scene& scene, const char* path);
