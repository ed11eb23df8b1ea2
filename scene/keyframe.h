// Position tracks: tension-continuity-bias tangents computed once per track, cubic Hermite
// evaluation with ease-in and ease-out, and the animation of objects, cameras and the frame.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// Computes the tangents of a track whose keys are all read; only tracks of more than two keys
// get any. Inner keys get both tangents from their neighbours, the first key only its outgoing
// and the last key only its incoming tangent. Keys whose neighbours share one frame number (a
// zero spacing the formulas would divide by) are treated as evenly spaced.
void track_compute_tangents(Track& track);

// The eased segment parameter for t in 0 .. 1, with a the ease-from of the segment's first key
// and b the ease-to of its second. a + b above 1 is normalised to 1; a + b of 0 returns t.
float ease_curve(float t, float a, float b);

// The track's x, y, z at the frame (w carries nothing). Past the last key's frame: the last key's value;
// before the first key's frame, or where no segment holds the frame (keys out of order): the
// first key's value. A track of two keys is the first key's value at every frame, of one key that
// key's value; a track without keys gives (0, 0, 0).
Vec4 track_evaluate(const Track& track, std::int32_t frame);

// translation := the position track's value at the frame, minus the pivot. A track without keys
// leaves the translation as it is.
void object_animate(MeshObject& object, std::int32_t frame);

// position := the position track's value, target := the target track's value; a track without
// keys leaves its vector as it is.
void camera_animate(Camera& camera, std::int32_t frame);

// Current frame := the frame held at the range's end (wrap 0) or wrapped modulo the end frame
// (wrap 1, end above 0), then raised to the start frame.
void scene_set_frame(Scene& scene, std::int32_t frame);
