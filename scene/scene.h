// The in-memory scene: meshes, cameras, lights, effect points, materials, keyframe tracks and the
// animation range, with the operations that build it (the 3DS reader) and adjust it (the driver).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "scene/frustum.h"
#include "scene/math.h"
#include "scene/transform.h"

// ---- Names ------------------------------------------------------------------------------------

// A fixed 16-byte name: at most 15 characters and a terminating zero. Comparisons are exact and
// case-sensitive, up to the first zero (or all 16 bytes if a writer left no zero).
inline constexpr int kNameSize = 16;
using Name = std::array<char, kNameSize>;

// Copies at most 15 characters (stopping at an embedded zero) and zero-fills the rest.
void name_copy(Name& name, std::string_view text);
std::string_view name_text(const Name& name);
bool name_equal(const Name& name, std::string_view text);

// ---- Keyframe tracks --------------------------------------------------------------------------

struct TrackKey {
  Vec4 value;              // position in scene axes
  std::int16_t frame = 0;  // frame number
  Vec4 tangent_in;         // incoming tangent, x, y, z used
  Vec4 tangent_out;        // outgoing tangent, x, y, z used
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  float ease_to = 0.0f;
  float ease_from = 0.0f;
  std::uint16_t spline_flags = 0;  // the file's per-key flags, stored as read
};

// The key count is keys.size(); the list cannot disagree with it.
struct Track {
  std::vector<TrackKey> keys;
  std::uint16_t flags = 0;  // the file's track flags, stored, not interpreted
};

// An object's or camera's four tracks; only the first two slots are ever filled.
enum TrackSlot : int {
  kTrackPosition = 0,  // objects and cameras
  kTrackTarget = 1,    // cameras only
  kTrackSlots = 4,
};

// start and end frame; wrap 1 wraps frames past the end (modulo the end frame), 0 holds them there.
struct FrameRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::uint8_t wrap = 1;
};

// ---- Meshes -----------------------------------------------------------------------------------

struct Material;

struct Vertex {
  Vec4 position;       // model coordinates, scene axes
  Vec4 view_position;  // camera space, written by the renderer each frame
  Vec4 normal;         // unit length after preparation; w unused
  float normal_inverse_length = 0.0f;  // 1 / length of the summed normal before normalising
  Vec4 view_normal;    // camera space, written by the renderer each frame
  std::uint8_t u = 0;  // mapping coordinates, texels of a 256 x 256 texture
  std::uint8_t v = 0;
  Pixel32 lit_colour = 0;  // per-vertex lighting: blue, green, red, fourth byte
};

// Face flag bits: which edges a wireframe material draws.
inline constexpr std::uint16_t kFaceEdgeCA = 1 << 0;
inline constexpr std::uint16_t kFaceEdgeBC = 1 << 1;
inline constexpr std::uint16_t kFaceEdgeAB = 1 << 2;

struct Face {
  std::array<std::int32_t, 3> index{};  // a, b, c: positions in the object's vertex list
  std::array<Vertex*, 3> vertex{};      // the vertices a, b, c; set by mesh_link_faces
  Material* material = nullptr;         // a reference into the scene's materials; bound by name
  Vec4 normal;                          // unit length after preparation; w unused
  float normal_inverse_length = 0.0f;   // 1 / length of the cross product before normalising
  Vec4 view_normal;                     // camera space, written by the renderer each frame
  std::uint16_t flags = 0;              // the file's face flags word (kFaceEdge*)
  Pixel32 lit_colour = 0;               // per-face lighting, written by the renderer each frame
  Name material_name{};                 // empty when the file gives the face no material
};

// Renderer work for one vertex, rewritten every frame once the camera-space positions are final:
// where the vertex lands on the screen and on which side of each frustum plane it lies, so that
// the faces sharing it need not work either out again.
struct VertexScreen {
  float x = 0.0f;  // screen position and depth; meaningful only when `projected` is set
  float y = 0.0f;
  float z = 0.0f;
  std::uint8_t outside = 0;    // bit k: the distance to frustum plane k is not >= 0
  std::uint8_t behind = 0;     // bit k: the distance to frustum plane k is < 0
  std::uint8_t projected = 0;  // in front of the camera, with a finite screen position
  std::uint8_t lit = 0;        // lit_colour already worked out this frame
};

// Renderer work for one object's faces, rewritten at every drawing and kept only so that its room
// is not allocated again: of the run of faces being drawn, those to draw, in face order, and the
// faces and vertices to light before them. Room for every face and vertex is reserved by
// mesh_link_faces.
struct FaceWork {
  std::vector<std::uint32_t> order;    // face index times 2 plus how the face is drawn
  std::vector<Face*> material_lit;     // lit with the material's colour
  std::vector<Face*> lights_lit;       // lit with the lights' colours
  std::vector<Vertex*> vertices_lit;   // lit one by one
};

// MeshObject flag bits. Bit 1 is set at creation and tested nowhere.
inline constexpr std::uint8_t kObjectVisible = 1 << 0;
inline constexpr std::uint8_t kObjectFlag1 = 1 << 1;

// The counts are vertices.size() and faces.size(). Faces point into `vertices`: the list is sized
// once, before linking, and never resized afterwards (moving the object keeps the pointers).
struct MeshObject {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::vector<VertexScreen> screen;  // renderer work, one per vertex; sized by mesh_link_faces
  FaceWork face_work;                // renderer work; room reserved by mesh_link_faces
  // The bounding box as 8 vertices and 12 faces; its own bounds, flags and vectors are unused.
  std::unique_ptr<MeshObject> bounds;
  Name name{};
  std::uint8_t flags = kObjectVisible | kObjectFlag1;
  std::uint8_t box_test = 1;  // with effect points in the scene, test the bounds before drawing
  std::int32_t smoothing_passes = 0;
  Vec4 rotation;                           // radians about the scene's x, y, z axes
  Vec4 scale{1.0f, 1.0f, 1.0f, 0.0f};
  Vec4 translation;                        // overwritten by object_animate
  Vec4 pivot;                              // mean of the vertex positions
  std::array<Track, kTrackSlots> tracks{};  // kTrackPosition is the keyframer's
};

// ---- Materials --------------------------------------------------------------------------------

// How a material is drawn. The reader produces 1, 2, 3, 4, 5, 8 and 17; the others come only from
// the driver's setters. 0 is the value of a material no chunk has set, and is not drawn.
enum ShadingType : std::int32_t {
  kShadingUnset = 0,
  kShadingWire = 1,            // visible edges as depth-tested lines in the material colour
  kShadingLitColour = 2,       // per-face lighting of the material colour, flat, depth-tested
  kShadingLitLights = 3,       // per-face lighting with the lights' colours, flat, depth-tested
  kShadingTexture = 4,         // texture through the vertex mapping coordinates
  kShadingNormalTexture = 5,   // texture addressed by the camera-space normal
  kShadingFlatColour = 7,      // material colour, flat, depth-tested
  kShadingHidden = 8,          // nothing is drawn
  kShadingSprites = 9,         // the scene's sprite map stamped at every vertex
  kShadingAdditive = 17,       // per-face lighting of the material colour, added to the frame
  kShadingShadeTexture = 18,   // per-vertex lighting through a shade texture
  kShadingHiddenToo = 19,      // nothing is drawn
  kShadingFlatNoDepth = 20,    // material colour, flat, without depth test
};

inline constexpr std::int32_t kSpriteSizeDefault = 20;

struct Material {
  // Either empty (no texture) or exactly kTexturePixels texels, texel (s, t) at t * 256 + s. The
  // pixels belong to the driver and outlive the scene.
  ConstPictureBuffer texture;
  Pixel32 colour = 0;  // blue, green, red, fourth byte
  ShadingType shading = kShadingUnset;
  std::uint8_t two_sided = 0;  // 0: faces turned away from the viewer are culled
  std::int32_t sprite_size = kSpriteSizeDefault;  // on-screen pixels of the vertex sprites
  Name name{};
};

// ---- Cameras, lights, effect points -----------------------------------------------------------

inline constexpr float kFocalDefault = 256.0f;

struct Camera {
  float focal = kFocalDefault;  // screen offset = focal * coordinate / depth, in pixels
  Name name{};
  Vec4 position;
  Vec4 target;  // the point looked at
  std::array<Track, kTrackSlots> tracks{};  // kTrackPosition, kTrackTarget
  // Extra angles in radians; the renderer applies them with negated sign.
  float angle_y = 0.0f;
  float angle_x = 0.0f;
  float angle_z = 0.0f;
  TransformMatrix view_transform{kMatrixIdentity};  // scene to camera space
  TransformMatrix view_rotation{kMatrixIdentity};   // the same without translation
};

inline constexpr float kOmniRange = 1000.0f;

struct OmniLight {
  Vec4 position;
  Vec4 view_position;  // renderer work
  Pixel32 colour = 0;
  float range = kOmniRange;
  Name name{};
};

struct SpotLight {
  Vec4 position;
  Vec4 target;
  Vec4 view_position;  // renderer work, as are the three fields after the colour
  Vec4 view_target;
  Pixel32 colour = 0;
  Vec4 view_direction;  // unit vector from view_target to view_position; w unused
  float inverse_distance = 0.0f;  // 1 / distance between view_target and view_position
  float hotspot = 0.0f;  // cone angles in degrees, as stored in the file
  float falloff = 0.0f;
  Name name{};
};

struct EffectPoint {
  Vec4 position;
  Vec4 view_position;  // renderer work
  float strength = 0.0f;
};

// ---- The scene --------------------------------------------------------------------------------

// Lists keep the order of appends; an element's index never changes and the records never move,
// so pointers to them (the current camera, a face's material) stay valid while the scene lives.
struct Scene {
  std::vector<std::unique_ptr<MeshObject>> objects;
  // The camera made current by the last scene_add_camera or scene_select_camera; null while the
  // scene has none. The renderer draws through cameras[camera_index] (clamped into the list), the
  // driver animates this one; the two agree unless camera_index is written directly.
  Camera* camera = nullptr;
  std::vector<std::unique_ptr<Camera>> cameras;
  std::int32_t camera_index = 0;
  std::vector<std::unique_ptr<OmniLight>> omni_lights;
  std::vector<std::unique_ptr<SpotLight>> spot_lights;
  std::vector<std::unique_ptr<EffectPoint>> effect_points;
  std::vector<std::unique_ptr<Material>> materials;
  ViewFrustum frustum;  // for the focal value of the last camera added (256 before any)
  FrameRange frame_range;
  std::int32_t frame = 0;  // current frame, written by scene_set_frame
  Pixel32 ambient = 0;     // blue, green, red added by the lighting; fourth byte unused
  // 256 x 256 intensities stamped by sprite materials; set by the driver, empty when none.
  std::span<const std::uint8_t> sprite_map;
};

// ---- Creation ---------------------------------------------------------------------------------
// Each record owns what it holds; releasing the returned pointer releases everything reachable,
// except texture and sprite pixels, which belong to the driver.

// Empty lists, no camera, frame 0, ambient 0, frustum for focal 256, range (0, 0, wrap).
std::unique_ptr<Scene> scene_create();
// Visible, box test on, scale (1, 1, 1), everything else zero, four empty tracks.
std::unique_ptr<MeshObject> object_create();
// Focal 256, target and extra angles 0, both transforms identity, four empty tracks.
std::unique_ptr<Camera> camera_create();
// No texture, shading unset, colour 0, two-sided 0, sprite size 20.
std::unique_ptr<Material> material_create();
// No material, no vertices linked.
Face face_create();

// ---- Scene building ---------------------------------------------------------------------------
// Each appends to the end of its list and returns the new record.

Material& scene_add_material(Scene& scene, std::string_view name);
// Position, target and focal are converted to floats. The new camera becomes the current one, by
// pointer and by index, and the frustum is rebuilt for its focal value.
Camera& scene_add_camera(Scene& scene, std::string_view name, std::int32_t x, std::int32_t y,
                         std::int32_t z, std::int32_t target_x, std::int32_t target_y,
                         std::int32_t target_z, std::int32_t focal);
OmniLight& scene_add_omni_light(Scene& scene, std::string_view name, std::int32_t x,
                                std::int32_t y, std::int32_t z, std::uint8_t red,
                                std::uint8_t green, std::uint8_t blue, float range);
SpotLight& scene_add_spot_light(Scene& scene, std::string_view name, std::int32_t x,
                                std::int32_t y, std::int32_t z, std::int32_t target_x,
                                std::int32_t target_y, std::int32_t target_z, std::uint8_t red,
                                std::uint8_t green, std::uint8_t blue, float hotspot,
                                float falloff);
EffectPoint& scene_add_effect_point(Scene& scene, float x, float y, float z, float strength);

// ---- Adjustment -------------------------------------------------------------------------------

// camera_index = index; the current camera becomes the one the renderer will draw for that index
// (clamped into the list), or none while the scene has no camera.
void scene_select_camera(Scene& scene, std::int32_t index);
// Sets shading, texture, colour and two-sided on every material of that name, not only the first.
void scene_set_material(Scene& scene, std::string_view name, ShadingType shading,
                        ConstPictureBuffer texture, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue, std::uint8_t two_sided);

// The colour setters write blue, green and red and keep the fourth byte. A texture that is not
// at least kTexturePixels long is stored as none; a longer one is cut to kTexturePixels.
void material_set_type_colour(Material& material, ShadingType shading, std::uint8_t red,
                              std::uint8_t green, std::uint8_t blue);
void material_set_texture(Material& material, ShadingType shading, ConstPictureBuffer texture);
void material_set_colour(Material& material, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue);
void material_set_all(Material& material, ShadingType shading, ConstPictureBuffer texture,
                      std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void material_set_sprite_size(Material& material, std::int32_t size);

// These write x, y, z and leave w as it is.
void camera_set_position(Camera& camera, float x, float y, float z);
void camera_set_target(Camera& camera, float x, float y, float z);
void object_set_rotation(MeshObject& object, float x, float y, float z);
void object_set_scale(MeshObject& object, float x, float y, float z);
void object_set_translation(MeshObject& object, float x, float y, float z);
void object_set_pivot(MeshObject& object, float x, float y, float z);
void object_add_rotation(MeshObject& object, float x, float y, float z);
void object_add_scale(MeshObject& object, float x, float y, float z);
void object_add_translation(MeshObject& object, float x, float y, float z);
void object_set_smoothing_passes(MeshObject& object, std::int32_t count);
void object_box_test_on(MeshObject& object);
void object_box_test_off(MeshObject& object);
// Points every face of the object at the material.
void object_set_material(MeshObject& object, Material& material);
