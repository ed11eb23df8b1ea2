// How the six 3D scenes of the timeline move from the scene time t: cameras, lights, objects,
// keyframes and the pulsating sphere's shape, and the sphere's face normals drawn as lines.
// Each move writes only the records it names and leaves a scene without them as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "scene/scene.h"

// The object at that index, or null when the scene holds fewer objects.
MeshObject* scene_object(Scene& scene, std::size_t index);

// Scene 2: the first object turns about the vertical axis by t.
void sky_move(Scene& scene, float t);

// Scene 3: the current camera circles 300 units out at a height that bobs with sin(7t), looking
// at height -150; omni light 0 circles with it and keeps its height.
void house_move(Scene& scene, float t);

// Scene 5: the current camera swings on three sines of different rates, omni light 0 rides at the
// eye, and objects 0 to 2 spin at rates of their own.
void depth_move(Scene& scene, float t);

// Scene 7: the keyframe frame, 16 per second of music timer (trunc(80t)), wrapped or held by the
// scene's range; the current camera and every object follow their tracks at that frame.
inline constexpr int kStarsFramesPerUnit = 80;
void stars_animate(Scene& scene, float t);

// Scene 8, the sphere of two poles and 11 rings of 20: vertex 20i + j + 2 of the drawn object
// becomes that of the rest shape scaled per axis by three waves, x by 1 + 0.4 sin(5t + 0.5i),
// y by 1 + 0.4 cos(4t + 0.6j), z by 1 + 0.4 sin(2t + 0.7i); its normals are recomputed. The poles
// and any further vertices keep their positions; vertices missing from either shape are skipped.
inline constexpr int kSphereRings = 11;
inline constexpr int kSphereRingVertices = 20;
inline constexpr int kSpherePoles = 2;
void sphere_deform(MeshObject& drawn, const MeshObject& rest, float t);

// Scene 8: object 1 is the rest shape of object 0, which is deformed and turned by (t, 1.2t, 0.4t).
void normals_move(Scene& scene, float t);

// Every face of the object, as the renderer last left it in camera space, gets a depth-tested
// line from the mean of its corners c to c - 40 x its camera-space normal, both ends projected
// through the focal value about the frame's centre. A line with an end in the eye's plane (no
// projection) or projected beyond the int range, and a face naming a vertex the object lacks,
// are left out.
inline constexpr float kNormalLineLength = 40.0f;
inline constexpr Pixel32 kNormalLineColour = pixel_rgb(255, 255, 0);
void normal_lines_draw(const MeshObject& object, float focal, FrameBuffer& frame,
                       DepthBuffer& depth);

// Scene 9: objects 0 to 2 stay at the origin and turn on slow waves of their own.
void torus_move(Scene& scene, float t);
