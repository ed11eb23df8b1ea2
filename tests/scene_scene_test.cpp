// Scene records: what creation works out, how lists grow, the current camera, materials by name,
// names of 16 bytes and the setters.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Planes are compared coefficient by coefficient with exact float equality and no tolerance. That
// suits two frustums which frustum_build made from the same focal, since the same steps give the
// same bits. A NaN coefficient would make the result false, because NaN differs even from itself.
bool same_planes(const ViewFrustum& a, const ViewFrustum& b) {
  for (int p = 0; p < kFrustumPlaneCount; ++p) {
    const FrustumPlane& x = a.planes[p];
    const FrustumPlane& y = b.planes[p];
    if (x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d) return false;
  }
  return true;
}

// Makes the reference by calling frustum_build, the same builder the scene functions are expected
// to use. The tests therefore show which focal a scene's frustum was built for, not whether the
// plane arithmetic itself is right.
ViewFrustum frustum_for(int focal) {
  ViewFrustum frustum;
  frustum_build(frustum, focal);
  return frustum;
}

// The one thing creation works out rather than takes from the records' defaults.
TEST(SceneCreate, BuildsTheFrustumForTheDefaultFocal) {
  const std::unique_ptr<Scene> scene = scene_create();
  EXPECT_TRUE(same_planes(scene->frustum, frustum_for(256)));
}

// A new camera's transforms are usable before any view update: their pair products agree with
// their matrices, as matrix_prepare would make them.
TEST(SceneCreate, CameraTransformsArePreparedAsCreated) {
  const std::unique_ptr<Camera> camera = camera_create();
  for (const TransformMatrix* created : {&camera->view_transform, &camera->view_rotation}) {
    // The products are recomputed on a copy, so the values that creation left in the camera stay
    // untouched for the comparison. Preparing the original in place would make both sides equal
    // whatever creation did.
    TransformMatrix prepared = *created;
    matrix_prepare(prepared);
    EXPECT_EQ(created->p0, prepared.p0);
    EXPECT_EQ(created->p1, prepared.p1);
    EXPECT_EQ(created->p2, prepared.p2);
  }
}

// The reference to the first material is held across 39 further appends. It stays valid because
// the list holds owning pointers: when the vector grows, the pointers move and the records stay
// where they are. Records stored by value would leave the reference dangling at the first
// reallocation.
TEST(SceneLists, AppendsKeepOrderAndRecordsNeverMove) {
  std::unique_ptr<Scene> scene = scene_create();
  Material& first = scene_add_material(*scene, "first");
  ASSERT_EQ(scene->materials.size(), 1u);
  EXPECT_EQ(scene->materials[0].get(), &first);
  // Starts with the first material so that both lists share one index. The loop then adds "m1" to
  // "m39", which puts "m39" at index 39 and brings the total to 40.
  std::vector<Material*> added{&first};
  for (int i = 1; i < 40; ++i) {
    added.push_back(&scene_add_material(*scene, "m" + std::to_string(i)));
  }
  ASSERT_EQ(scene->materials.size(), 40u);
  for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(scene->materials[i].get(), added[i]);
  EXPECT_EQ(name_text(first.name), "first");
  EXPECT_EQ(name_text(scene->materials[39]->name), "m39");
}

TEST(SceneLists, LightsAndEffectPoints) {
  std::unique_ptr<Scene> scene = scene_create();
  // The arguments run position, colour, range. The values differ from one another, so two swapped
  // components would show up in the checks.
  const OmniLight& omni = scene_add_omni_light(*scene, "lamp", 1, -2, 3, 10, 20, 30, 1000.0f);
  EXPECT_EQ(omni.position.x, 1.0f);
  EXPECT_EQ(omni.position.y, -2.0f);
  EXPECT_EQ(omni.position.z, 3.0f);
  EXPECT_EQ(pixel_red(omni.colour), 10);
  EXPECT_EQ(pixel_green(omni.colour), 20);
  EXPECT_EQ(pixel_blue(omni.colour), 30);
  EXPECT_EQ(omni.range, 1000.0f);
  EXPECT_EQ(name_text(omni.name), "lamp");

  const SpotLight& spot =
      scene_add_spot_light(*scene, "spot", 4, 5, 6, -7, -8, -9, 255, 0, 1, 30.0f, 45.0f);
  EXPECT_EQ(spot.position.z, 6.0f);
  EXPECT_EQ(spot.target.x, -7.0f);
  EXPECT_EQ(spot.target.z, -9.0f);
  // Compared as a whole pixel; 255, 0 and 1 cover both ends of a channel and tell the three
  // channels apart.
  EXPECT_EQ(spot.colour, pixel_rgb(255, 0, 1));
  EXPECT_EQ(spot.hotspot, 30.0f);
  EXPECT_EQ(spot.falloff, 45.0f);

  const EffectPoint& point = scene_add_effect_point(*scene, 0.5f, 1.5f, -2.5f, 3.0f);
  EXPECT_EQ(point.position.y, 1.5f);
  EXPECT_EQ(point.strength, 3.0f);
  EXPECT_EQ(scene->omni_lights.size(), 1u);
  EXPECT_EQ(scene->spot_lights.size(), 1u);
  EXPECT_EQ(scene->effect_points.size(), 1u);
}

TEST(SceneCameras, LastAddedIsCurrentAndSetsTheFrustum) {
  std::unique_ptr<Scene> scene = scene_create();
  // Position comes first, then the target, then the focal, so the 5 checked below is the target's
  // y. The frustum must follow the new camera's focal of 300, not the 256 the scene started with.
  Camera& one = scene_add_camera(*scene, "one", 1, 2, 3, 4, 5, 6, 300);
  EXPECT_EQ(scene->camera, &one);
  EXPECT_EQ(scene->camera_index, 0);
  EXPECT_TRUE(same_planes(scene->frustum, frustum_for(300)));

  Camera& two = scene_add_camera(*scene, "two", -10, 0, 7, 0, 0, 0, 208);
  EXPECT_EQ(scene->camera, &two);
  EXPECT_EQ(scene->camera_index, 1);
  EXPECT_TRUE(same_planes(scene->frustum, frustum_for(208)));
  EXPECT_EQ(two.focal, 208.0f);
  EXPECT_EQ(two.position.x, -10.0f);
  EXPECT_EQ(two.position.z, 7.0f);
  // Read through the reference taken before the second camera was added, so this also shows that
  // appending a camera leaves the earlier record in place.
  EXPECT_EQ(one.target.y, 5.0f);
  EXPECT_EQ(name_text(two.name), "two");

  // From here the current camera has a focal of 300 while the planes still belong to 208. Code
  // that selects a camera can't rely on the scene's frustum matching it.
  scene_select_camera(*scene, 0);
  EXPECT_EQ(scene->camera, &one);
  EXPECT_EQ(scene->camera_index, 0);
  // Selecting does not touch the frustum: only adding a camera rebuilds it.
  EXPECT_TRUE(same_planes(scene->frustum, frustum_for(208)));
}

// An index beyond the list is stored as given; the pointer names the camera the renderer draws
// for it (the index clamped into the list), never memory outside the list.
TEST(SceneCameras, SelectingOutsideTheListFollowsTheRenderersClamp) {
  std::unique_ptr<Scene> scene = scene_create();
  // With no cameras there is nothing to clamp to, so the pointer is null, yet the index is still
  // stored as 3. Code that uses the pointer must allow for this state.
  scene_select_camera(*scene, 3);
  EXPECT_EQ(scene->camera, nullptr);
  EXPECT_EQ(scene->camera_index, 3);

  Camera& one = scene_add_camera(*scene, "one", 0, 0, 0, 0, 0, 1, 256);
  Camera& two = scene_add_camera(*scene, "two", 0, 0, 0, 0, 0, 1, 256);
  // With two cameras the valid indices are 0 and 1: 5 clamps down to 1 and -4 clamps up to 0. The
  // stored index keeps the raw number, so it must not be used to index the list directly.
  scene_select_camera(*scene, 5);
  EXPECT_EQ(scene->camera_index, 5);
  EXPECT_EQ(scene->camera, &two);
  scene_select_camera(*scene, -4);
  EXPECT_EQ(scene->camera_index, -4);
  EXPECT_EQ(scene->camera, &one);
}

// Names must match in case and in full length, so "gold" and "GoldX" keep their creation values.
// Duplicate names are allowed, and both "Gold" records receive the change, not just the first one
// found.
TEST(SceneMaterials, SetByNameChangesEveryMaterialOfThatNameOnly) {
  std::unique_ptr<Scene> scene = scene_create();
  Material& gold_a = scene_add_material(*scene, "Gold");
  Material& lead = scene_add_material(*scene, "gold");
  Material& gold_b = scene_add_material(*scene, "Gold");
  Material& longer = scene_add_material(*scene, "GoldX");
  // Exactly kTexturePixels long, the shortest texture accepted. The material keeps a view of these
  // pixels, as the equal data pointers below show, so the vector must outlive any use of the
  // texture.
  const std::vector<Pixel32> texture(kTexturePixels, pixel_rgb(1, 2, 3));

  scene_set_material(*scene, "Gold", kShadingTexture, texture, 200, 100, 50, 1);
  for (const Material* m : {&gold_a, &gold_b}) {
    EXPECT_EQ(m->shading, kShadingTexture);
    EXPECT_EQ(m->texture.data(), texture.data());
    EXPECT_EQ(m->colour, pixel_rgb(200, 100, 50));
    EXPECT_EQ(m->two_sided, 1);
  }
  for (const Material* m : {&lead, &longer}) {
    EXPECT_EQ(m->shading, kShadingUnset);
    EXPECT_TRUE(m->texture.empty());
    EXPECT_EQ(m->colour, 0u);
    EXPECT_EQ(m->two_sided, 0);
  }

  // A name that matches nothing is not an error and changes nothing. A record newly made for
  // "Silver" with this shading would also be caught by the loop.
  scene_set_material(*scene, "Silver", kShadingWire, {}, 1, 1, 1, 1);
  for (const std::unique_ptr<Material>& m : scene->materials) {
    EXPECT_NE(m->shading, kShadingWire);
  }
}

// A texture too short for 256 x 256 texels would be read past its end: it is stored as none.
TEST(SceneMaterials, TextureShorterThan256By256IsNone) {
  std::unique_ptr<Material> material = material_create();
  // One pixel below the limit. The shading type is still set when the texture is refused, so a
  // material can have a texture type and no texels.
  const std::vector<Pixel32> short_texture(kTexturePixels - 1);
  material_set_texture(*material, kShadingTexture, short_texture);
  EXPECT_EQ(material->shading, kShadingTexture);
  EXPECT_TRUE(material->texture.empty());

  // A longer texture is accepted, but the view is cut to its first kTexturePixels pixels and still
  // starts at the caller's data.
  const std::vector<Pixel32> big(kTexturePixels * 2);
  material_set_all(*material, kShadingNormalTexture, big, 1, 2, 3);
  EXPECT_EQ(material->texture.data(), big.data());
  EXPECT_EQ(material->texture.size(), static_cast<std::size_t>(kTexturePixels));
}

TEST(SceneMaterials, ColourSettersKeepTheFourthByte) {
  std::unique_ptr<Material> material = material_create();
  // Puts a recognisable value in the fourth byte before any setter runs. A setter that rebuilt the
  // whole pixel from three channels would lose the 0xAB.
  material->colour = pixel_rgb(0, 0, 0, 0xAB);
  material_set_colour(*material, 10, 20, 30);
  EXPECT_EQ(material->colour, pixel_rgb(10, 20, 30, 0xAB));
  material_set_type_colour(*material, kShadingFlatColour, 40, 50, 60);
  EXPECT_EQ(material->colour, pixel_rgb(40, 50, 60, 0xAB));
  EXPECT_EQ(material->shading, kShadingFlatColour);
  material_set_sprite_size(*material, 33);
  EXPECT_EQ(material->sprite_size, 33);
}

TEST(SceneNames, SixteenByteFieldsComparedExactly) {
  Name name;
  // Filling the field first makes stale bytes visible: a copy that left out the closing zero would
  // leave a '#' in the last byte.
  name.fill('#');
  // Of the 26 letters, the first 15 are kept, "a" to "o", and byte 15 holds the zero. The
  // comparison does not cut its argument the same way, so looking up a record by the overlong name
  // it was given finds nothing.
  name_copy(name, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(name_text(name), "abcdefghijklmno");
  EXPECT_EQ(name[15], '\0');
  EXPECT_FALSE(name_equal(name, "abcdefghijklmnopqrstuvwxyz"));
  EXPECT_TRUE(name_equal(name, "abcdefghijklmno"));

  name_copy(name, "Box");
  EXPECT_TRUE(name_equal(name, "Box"));
  EXPECT_FALSE(name_equal(name, "box"));
  EXPECT_FALSE(name_equal(name, "Bo"));
  EXPECT_FALSE(name_equal(name, "Box "));
  // The field held 15 letters before "Box" was copied in, so bytes 3 to 15 must be cleared, not
  // just the one after the text.
  for (int i = 3; i < kNameSize; ++i) EXPECT_EQ(name[i], '\0') << i;

  // The explicit length of 5 carries the zero inside the literal into the view; without it the
  // view would already stop at "ab". The field's text then ends at that zero and "cd" is not seen.
  name_copy(name, std::string_view("ab\0cd", 5));
  EXPECT_EQ(name_text(name), "ab");

  // A writer that filled all 16 bytes without a zero: the text ends at the field's end.
  std::memset(name.data(), 'z', kNameSize);
  EXPECT_EQ(name_text(name).size(), 16u);
}

TEST(SceneSetters, SetWritesAndAddAccumulatesXYZOnly) {
  std::unique_ptr<MeshObject> object = object_create();
  // The fourth component is given a value of its own so that a setter or adder writing all four
  // would be noticed.
  object->rotation.w = 7.0f;
  object_set_rotation(*object, 1, 2, 3);
  object_add_rotation(*object, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(object->rotation.x, 1.5f);
  EXPECT_EQ(object->rotation.z, 3.5f);
  EXPECT_EQ(object->rotation.w, 7.0f);
  // Adding 1 gives 2 and adding 3 gives 4, which holds because a new object has a scale of 1, not
  // 0.
  object_add_scale(*object, 1, 2, 3);
  EXPECT_EQ(object->scale.x, 2.0f);
  EXPECT_EQ(object->scale.z, 4.0f);
  object_set_translation(*object, 4, 5, 6);
  object_add_translation(*object, -4, -5, -6);
  EXPECT_EQ(object->translation.x + object->translation.y + object->translation.z, 0.0f);
  object_set_pivot(*object, 9, 8, 7);
  EXPECT_EQ(object->pivot.y, 8.0f);
  object_set_scale(*object, 3, 3, 3);
  EXPECT_EQ(object->scale.y, 3.0f);
  object_set_smoothing_passes(*object, 2);
  EXPECT_EQ(object->smoothing_passes, 2);
  object_box_test_off(*object);
  EXPECT_EQ(object->box_test, 0);
  object_box_test_on(*object);
  EXPECT_EQ(object->box_test, 1);

  std::unique_ptr<Camera> camera = camera_create();
  camera_set_position(*camera, 1, 2, 3);
  camera_set_target(*camera, -1, -2, -3);
  EXPECT_EQ(camera->position.y, 2.0f);
  EXPECT_EQ(camera->target.z, -3.0f);
}

TEST(SceneSetters, ObjectMaterialReachesEveryFace) {
  std::unique_ptr<MeshObject> object = object_create();
  // The faces must exist before the call, because the material is written into each face and not
  // kept for faces added later. They hold its address, so the material has to outlive their use of
  // it.
  object->faces.resize(5, face_create());
  Material material;
  object_set_material(*object, material);
  for (const Face& face : object->faces) EXPECT_EQ(face.material, &material);
}

}  // namespace
