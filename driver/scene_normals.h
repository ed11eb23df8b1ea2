// Scene 8 of the timeline, over "sinobj.jpg": the sphere of "normal.3ds" pulsating on three
// waves, spinning, with its face normals drawn as lines; the strip "scroll3.pcx" scrolling across
// the middle.
#pragma once

#include <memory>

#include "core/types.h"
#include "driver/compose.h"
#include "driver/pictures.h"
#include "image/library.h"
#include "scene/scene.h"
#include "video/depth_extent.h"

struct Demo;

inline constexpr StripLayout kScroll3Strip{kScroll3Entry.height, kScroll3Entry.width,
                                           kScroll3Entry.width - 1, 170, 140};
static_assert(strip_fits(kScroll3Strip));

// The scene holds two copies of its sphere: object 0 is drawn and deformed every frame, this one
// stays hidden and keeps the rest shape the deformation starts from.
inline constexpr int kNormalsRestObject = 1;

// The sphere of two poles and 11 rings of 20: vertex 20i + j + 2 of the drawn object becomes that
// of the rest shape scaled per axis by three waves, x by 1 + 0.4 sin(5t + 0.5i), y by
// 1 + 0.4 cos(4t + 0.6j), z by 1 + 0.4 sin(2t + 0.7i); its normals are recomputed. The poles and
// any further vertices keep their positions; vertices missing from either shape are skipped.
inline constexpr int kSphereRings = 11;
inline constexpr int kSphereRingVertices = 20;
inline constexpr int kSpherePoles = 2;
void sphere_deform(MeshObject& drawn, const MeshObject& rest, float t);

// Object 1 is the rest shape of object 0, which is deformed and turned by (t, 1.2t, 0.4t).
void normals_move(Scene& scene, float t);

// Every face of the object, as the renderer last left it in camera space, gets a depth-tested
// line from the mean of its corners c to c - 40 x its camera-space normal, both ends projected
// through the focal value about the frame's centre. A line with an end in the eye's plane (no
// projection) or projected beyond the int range, and a face naming a vertex the object lacks,
// are left out. `drawn` is widened over every line drawn.
inline constexpr float kNormalLineLength = 40.0f;
inline constexpr Pixel32 kNormalLineColour = pixel_rgb(255, 255, 0);
void normal_lines_draw(const MeshObject& object, float focal, FrameBuffer& frame,
                       DepthBuffer& depth, DepthExtent& drawn);

// "normal.3ds" read twice into one scene, the second copy hidden as the rest shape. A file
// without a mesh ends the program.
std::unique_ptr<Scene> scene_normals_load(DataLibrary& library);
void scene_normals_frame(Demo& demo, float t);
