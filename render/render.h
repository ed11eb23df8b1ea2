// The scene renderer: draws a Scene through its current camera into the frame and the depth
// buffer, with frustum clipping, back-face culling, lighting and the filler each material asks for.
#pragma once

#include "core/fatal.h"
#include "core/types.h"
#include "scene/scene.h"
#include "video/depth_extent.h"

// Draws the scene over what the frame already holds, testing and writing `depth`; clears neither.
// The current camera index is clamped into the camera list and stored back; the camera's view
// transforms and every work field of lights, effect points, vertices and faces are rewritten.
// Nothing is sorted: the depth-tested fillers and back-face culling hide surfaces. A face without
// a material that survives clipping fails the call with kErrorNoMaterial: the rest of its object
// is drawn, nothing after it. A scene without cameras draws nothing. Faces whose corner indices
// lie outside their object's vertex list, textured faces whose material has no texture and
// sprites while the scene has no sprite map are skipped.
// `drawn` is widened over every depth the call may write.
Failure scene_render(Scene& scene, FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn);

// The same where no one needs to know where depths were written.
Failure scene_render(Scene& scene, FrameBuffer& frame, DepthBuffer& depth);
