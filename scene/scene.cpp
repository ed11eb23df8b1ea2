/*
 * Creates scene records, appends them to the scene's lists and writes their fields. Each scene_add
 * function goes through list_append, so the scene owns the record and the caller gets a reference
 * to fill in or keep. Current-camera state is held twice, as a pointer and as an index, and the
 * functions that change one write the other too. The setters store plain values and trigger no
 * recomputation; the frustum is built only at scene creation and when a camera is added.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends a new record at the end of a list and returns it; earlier records do not move.
template <typename Record>
Record& list_append(std::vector<std::unique_ptr<Record>>& list, std::unique_ptr<Record> record) {
  // Growth of the vector moves only the owning pointers, not the records they own, which is why
  // references handed out earlier survive later appends.
  list.push_back(std::move(record));
  return *list.back();
}

template <typename Record>
Record& list_append(std::vector<std::unique_ptr<Record>>& list) {
  return list_append(list, std::make_unique<Record>());
}

// Writes blue, green and red and keeps the fourth byte, which carries no colour.
void colour_set(Pixel32& colour, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  colour = pixel_rgb(red, green, blue, pixel_fourth(colour));
}

// Every texture stored by the setters passes through here, so readers of a material need to test
// only for empty. A short buffer also displaces the texture the material had before.
ConstPictureBuffer texture_checked(ConstPictureBuffer texture) {
  if (texture.size() < static_cast<std::size_t>(kTexturePixels)) return {};
  return texture.first(kTexturePixels);
}

// Floats hold integers exactly up to 16777216 in magnitude; beyond that the value is rounded, so
// 16777217 becomes 16777216.
Vec4 vector_from_integers(std::int32_t x, std::int32_t y, std::int32_t z) {
  return Vec4{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0.0f};
}

void vector_set(Vec4& v, float x, float y, float z) {
  v.x = x;
  v.y = y;
  v.z = z;
}

void vector_add_to(Vec4& v, float x, float y, float z) {
  v.x += x;
  v.y += y;
  v.z += z;
}

}  // namespace

// The text must not view the name being written, because the fill erases it before the copy.
void name_copy(Name& name, std::string_view text) {
  name.fill('\0');
  // Without a zero in the text, find gives the largest size_t, so the limit of 15 wins and the
  // next line lowers it to the text's size: 20 characters store 15, 4 store 4.
  const std::size_t length = std::min(text.find('\0'), static_cast<std::size_t>(kNameSize - 1));
  text.copy(name.data(), std::min(length, text.size()));
}

// The bounded scan stops at 16 bytes when no zero is present. The view points into the name, so it
// is valid only while that name lives.
std::string_view name_text(const Name& name) {
  return std::string_view(name.data(), strnlen(name.data(), name.size()));
}

// The text is compared whole, not shortened first: one of 20 characters does not match the 15 that
// name_copy stored from it.
bool name_equal(const Name& name, std::string_view text) { return name_text(name) == text; }

std::unique_ptr<Scene> scene_create() {
  auto scene = std::make_unique<Scene>();
  frustum_build(scene->frustum, static_cast<std::int32_t>(kFocalDefault));
  return scene;
}

std::unique_ptr<MeshObject> object_create() { return std::make_unique<MeshObject>(); }

std::unique_ptr<Camera> camera_create() { return std::make_unique<Camera>(); }

std::unique_ptr<Material> material_create() { return std::make_unique<Material>(); }

Face face_create() { return Face{}; }

Material& scene_add_material(Scene& scene, std::string_view name) {
  Material& material = list_append(scene.materials, material_create());
  name_copy(material.name, name);
  return material;
}

Camera& scene_add_camera(Scene& scene, std::string_view name, std::int32_t x, std::int32_t y,
                         std::int32_t z, std::int32_t target_x, std::int32_t target_y,
                         std::int32_t target_z, std::int32_t focal) {
  Camera& camera = list_append(scene.cameras, camera_create());
  name_copy(camera.name, name);
  camera.position = vector_from_integers(x, y, z);
  camera.target = vector_from_integers(target_x, target_y, target_z);
  camera.focal = static_cast<float>(focal);
  // Taken after the append, so the third camera gets index 2, the same record the pointer below
  // names.
  scene.camera_index = static_cast<std::int32_t>(scene.cameras.size()) - 1;
  scene.camera = &camera;
  frustum_build(scene.frustum, focal);
  return camera;
}

OmniLight& scene_add_omni_light(Scene& scene, std::string_view name, std::int32_t x,
                                std::int32_t y, std::int32_t z, std::uint8_t red,
                                std::uint8_t green, std::uint8_t blue, float range) {
  OmniLight& light = list_append(scene.omni_lights);
  name_copy(light.name, name);
  light.position = vector_from_integers(x, y, z);
  light.colour = pixel_rgb(red, green, blue);
  light.range = range;
  return light;
}

SpotLight& scene_add_spot_light(Scene& scene, std::string_view name, std::int32_t x,
                                std::int32_t y, std::int32_t z, std::int32_t target_x,
                                std::int32_t target_y, std::int32_t target_z, std::uint8_t red,
                                std::uint8_t green, std::uint8_t blue, float hotspot,
                                float falloff) {
  SpotLight& light = list_append(scene.spot_lights);
  name_copy(light.name, name);
  light.position = vector_from_integers(x, y, z);
  light.target = vector_from_integers(target_x, target_y, target_z);
  light.colour = pixel_rgb(red, green, blue);
  light.hotspot = hotspot;
  light.falloff = falloff;
  return light;
}

// Coordinates arrive as floats and keep their fractions, unlike those of cameras and lights.
EffectPoint& scene_add_effect_point(Scene& scene, float x, float y, float z, float strength) {
  EffectPoint& point = list_append(scene.effect_points);
  point.position = Vec4{x, y, z, 0.0f};
  point.strength = strength;
  return point;
}

void scene_select_camera(Scene& scene, std::int32_t index) {
  // The index is kept as given, not clamped. With three cameras, 7 stays 7 while the pointer goes
  // to camera 2; -1 selects camera 0.
  scene.camera_index = index;
  // An empty list must leave before the clamp, whose upper bound would be -1, below its lower
  // bound of 0, which std::clamp does not allow.
  if (scene.cameras.empty()) {
    scene.camera = nullptr;
    return;
  }
  const std::int32_t last = static_cast<std::int32_t>(scene.cameras.size()) - 1;
  scene.camera = scene.cameras[static_cast<std::size_t>(std::clamp(index, 0, last))].get();
}

void scene_set_material(Scene& scene, std::string_view name, ShadingType shading,
                        ConstPictureBuffer texture, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue, std::uint8_t two_sided) {
  for (const std::unique_ptr<Material>& material : scene.materials) {
    // Continues past a match because names may repeat; when nothing matches, no material changes.
    if (!name_equal(material->name, name)) continue;
    material_set_all(*material, shading, texture, red, green, blue);
    material->two_sided = two_sided;
  }
}

void material_set_type_colour(Material& material, ShadingType shading, std::uint8_t red,
                              std::uint8_t green, std::uint8_t blue) {
  material.shading = shading;
  colour_set(material.colour, red, green, blue);
}

void material_set_texture(Material& material, ShadingType shading, ConstPictureBuffer texture) {
  material.shading = shading;
  material.texture = texture_checked(texture);
}

void material_set_colour(Material& material, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue) {
  colour_set(material.colour, red, green, blue);
}

void material_set_all(Material& material, ShadingType shading, ConstPictureBuffer texture,
                      std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  material_set_texture(material, shading, texture);
  colour_set(material.colour, red, green, blue);
}

void material_set_sprite_size(Material& material, std::int32_t size) {
  material.sprite_size = size;
}

void camera_set_position(Camera& camera, float x, float y, float z) {
  vector_set(camera.position, x, y, z);
}

void camera_set_target(Camera& camera, float x, float y, float z) {
  vector_set(camera.target, x, y, z);
}

void object_set_rotation(MeshObject& object, float x, float y, float z) {
  vector_set(object.rotation, x, y, z);
}

void object_set_scale(MeshObject& object, float x, float y, float z) {
  vector_set(object.scale, x, y, z);
}

void object_set_translation(MeshObject& object, float x, float y, float z) {
  vector_set(object.translation, x, y, z);
}

// Lasts until the next load into the scene, which recomputes the pivot of every object that has
// vertices.
void object_set_pivot(MeshObject& object, float x, float y, float z) {
  vector_set(object.pivot, x, y, z);
}

void object_add_rotation(MeshObject& object, float x, float y, float z) {
  vector_add_to(object.rotation, x, y, z);
}

// Adds to the factors rather than multiplying them: from scale 1, two calls with 0.5 give 1.5 and
// then 2.
void object_add_scale(MeshObject& object, float x, float y, float z) {
  vector_add_to(object.scale, x, y, z);
}

void object_add_translation(MeshObject& object, float x, float y, float z) {
  vector_add_to(object.translation, x, y, z);
}

void object_set_smoothing_passes(MeshObject& object, std::int32_t count) {
  object.smoothing_passes = count;
}

void object_box_test_on(MeshObject& object) { object.box_test = 1; }

void object_box_test_off(MeshObject& object) { object.box_test = 0; }

// Faces keep a plain pointer, so the material must outlive the object. Their material names stay
// unchanged, so a later load into the scene binds again each face whose name matches a scene
// material.
void object_set_material(MeshObject& object, Material& material) {
  for (Face& face : object.faces) face.material = &material;
}
