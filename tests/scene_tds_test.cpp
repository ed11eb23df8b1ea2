// The 3DS reader: our models as assimp reads them, the chunk rules of the format, and damaged
// files, which must end the program with a message rather than crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/scenes.h"
#include "scene/scene.h"
#include "scene/tds.h"
#include "tests/assets_models_assimp.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/art_models.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, the order the format uses. Shifting instead of copying memory gives
// the same bytes on any host: 0x4D3D becomes 3D 4D.
Bytes u16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
Bytes u32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
// Copies the bit pattern of each float without converting it, so NaN and infinity reach the file
// unchanged. The tests of damaged values depend on that.
Bytes floats(std::initializer_list<float> values) {
  Bytes out;
  for (const float f : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const Bytes b = u32(bits);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
// Writes the text in full with a closing zero and no limit on length, which lets a test hand the
// reader names longer than a record can keep.
Bytes name(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A chunk whose length field says `length` whatever its payload holds.
Bytes chunk_claiming(std::uint16_t id, std::uint32_t length, std::initializer_list<Bytes> parts) {
  return join({u16(id), u32(length), join(parts)});
}
// The length field counts the 6 bytes of its own header, two for the id and four for the length,
// as well as the payload. A shading chunk with a 2-byte value therefore says 8.
Bytes chunk(std::uint16_t id, std::initializer_list<Bytes> parts) {
  const Bytes payload = join(parts);
  return chunk_claiming(id, static_cast<std::uint32_t>(payload.size() + 6), {payload});
}
// Nests the editor block and the keyframer block in the main chunk, in that order, so records
// exist before the tracks that name them. With no keyframer parts the block is left out
// altogether, not written empty.
Bytes file_of(std::initializer_list<Bytes> editor, std::initializer_list<Bytes> keyframer = {}) {
  return chunk(0x4D4D,
               {chunk(0x3D3D, editor), keyframer.size() ? chunk(0xB000, keyframer) : Bytes{}});
}

// One triangle object: vertices (1, 2, 3), (4, 5, 6), (7, 8, 9), one face, material "m".
Bytes triangle(const std::string& object = "tri", std::initializer_list<Bytes> extra = {}) {
  // The extra chunks land inside the mesh chunk, after the vertices and faces, where a mapping
  // chunk belongs. The material group sits inside the face chunk and lists face 0; 7 is the face's
  // flags word, following its three vertex indices.
  return chunk(0x4000, {name(object),
                        chunk(0x4100, {chunk(0x4110, {u16(3), floats({1, 2, 3, 4, 5, 6, 7, 8, 9})}),
                                       chunk(0x4120, {u16(1), u16(0), u16(1), u16(2), u16(7),
                                                      chunk(0x4130, {name("m"), u16(1), u16(0)})}),
                                       join(extra)})});
}
Bytes material(std::initializer_list<Bytes> chunks) { return chunk(0xAFFF, chunks); }
Bytes shading(std::uint16_t value) { return chunk(0xA100, {u16(value)}); }
// The eight floats are position, target, bank angle and lens, 32 bytes in all. Sub-chunks follow
// them inside the same camera chunk.
Bytes camera(const std::string& object, float lens, std::initializer_list<Bytes> sub = {}) {
  return chunk(0x4000,
               {name(object), chunk(0x4700, {floats({10, 20, 30, 0, 0, 0, 0, lens}), join(sub)})});
}
// The key count is passed separately from the keys, so a test can claim more keys than the chunk
// holds. It sits at the end of a 14-byte header, after one 16-bit and two 32-bit fields.
Bytes track(std::initializer_list<Bytes> keys, std::uint32_t count) {
  return chunk(0xB020, {u16(0), u32(0), u32(0), u32(count), join(keys)});
}
// Each of the low five bits set in the flags promises one more float ahead of x, y and z. The
// caller must put those floats at the front of the values: flags of 5 need two extra, flags of
// 0x1F need five.
Bytes key(std::uint32_t frame, std::uint16_t spline_flags, std::initializer_list<float> values) {
  return join({u32(frame), u16(spline_flags), floats(values)});
}
// The header chunk with the record's name comes before the tracks, because the reader must know
// which record a track belongs to when it meets one.
Bytes node(std::uint16_t kind, const std::string& record, std::initializer_list<Bytes> tracks) {
  return chunk(kind, {chunk(0xB010, {name(record), u16(0), u16(0), u16(0xFFFF)}), join(tracks)});
}

// A failed load would end the program, so it runs inside run_until_exit, which turns the exit into
// an outcome. The status is empty when the load returned normally; otherwise it holds the exit
// status, with the printed message in the output.
ProgramOutcome load(Scene& scene, const Bytes& file) {
  const std::string path = write_temp_file("scene.3ds", file).string();
  return run_until_exit([&] { exit_on_failure(scene_load_from_file(scene, path.c_str())); });
}

// Loads a file that must be accepted.
std::unique_ptr<Scene> read(const Bytes& file) {
  std::unique_ptr<Scene> scene = scene_create();
  const ProgramOutcome outcome = load(*scene, file);
  // An ASSERT would return without a value, which a function returning a scene does not allow. The
  // test goes on after a failure here, so callers check list sizes with ASSERT before they index.
  EXPECT_EQ(outcome.status, std::nullopt) << outcome.output;
  return scene;
}

}  // namespace

// Our writer's files, read by our reader and by assimp, must show the same objects with the same
// faces, distinct positions and faces per material, and the same cameras and lights.
TEST(TdsReader, AgreesWithAssimpOnOurModels) {
  for (const LibraryMember& member : model_members()) {
    SCOPED_TRACE(member.name);
    const std::filesystem::path path = write_temp_file(member.name, member.data);
    const AssimpView view = assimp_view(path);
    const std::unique_ptr<Scene> scene = scene_create();
    const ProgramOutcome outcome = run_until_exit(
        [&] { exit_on_failure(scene_load_from_file(*scene, path.string().c_str())); });
    ASSERT_EQ(outcome.status, std::nullopt) << outcome.output;
    // The loop below indexes both lists with one counter, so the sizes must agree before it
    // starts. It also means that objects must come in the same order from both readers.
    ASSERT_EQ(scene->objects.size(), view.objects.size()) << view.log;
    EXPECT_EQ(static_cast<int>(scene->cameras.size()), view.cameras);
    // The assimp view has a single count for lights, so omni and spot lights are added together
    // before comparing.
    EXPECT_EQ(static_cast<int>(scene->omni_lights.size() + scene->spot_lights.size()), view.lights);
    for (std::size_t i = 0; i < view.objects.size(); ++i) {
      const MeshObject& object = *scene->objects[i];
      const AssimpObject& seen = view.objects[i];
      EXPECT_EQ(name_text(object.name), seen.name);
      EXPECT_EQ(static_cast<int>(object.faces.size()), seen.faces) << seen.name;
      // Distinct positions are compared because a reader may split or join vertices, which changes
      // their number without changing the shape. They are gathered through the faces, so a vertex
      // that no face uses is not counted.
      std::set<std::tuple<float, float, float>> positions;
      std::map<std::string, int> by_material;
      for (const Face& face : object.faces) {
        for (const Vertex* v : face.vertex)
          positions.insert({v->position.x, v->position.y, v->position.z});
        // Counts by the name stored in the face, not through the material pointer, so the file's
        // own grouping is compared separately from the binding done after the load.
        ++by_material[std::string(name_text(face.material_name))];
        EXPECT_NE(face.material, nullptr) << "bound after the load";
      }
      EXPECT_EQ(static_cast<int>(positions.size()), seen.positions) << seen.name;
      EXPECT_EQ(by_material, seen.faces_by_material) << seen.name;
    }
  }
}

TEST(TdsReader, ReadsMeshesInSceneAxesWithMappingAndMaterials) {
  const auto scene = read(file_of(
      {material(
           {chunk(0xA000, {name("m")}),
            chunk(0xA020, {chunk(0x0011, {Bytes{1, 2, 3}}), chunk(0x0012, {Bytes{200, 100, 50}})}),
            shading(4), chunk(0xA081, {})}),
       triangle("tri",
                {chunk(0x4140, {u16(3), floats({0.5f, 1.0f, -0.25f, 0.25f, 2.0f, 0.0f})})})}));
  ASSERT_EQ(scene->objects.size(), 1u);
  const MeshObject& tri = *scene->objects[0];
  EXPECT_EQ(name_text(tri.name), "tri");
  ASSERT_EQ(tri.vertices.size(), 3u);
  // A file point (x, y, z) becomes (x, -z, -y) in scene axes, so (1, 2, 3) is read as (1, -3, -2).
  EXPECT_EQ(tri.vertices[0].position.x, 1.0f);
  EXPECT_EQ(tri.vertices[0].position.y, -3.0f);
  EXPECT_EQ(tri.vertices[0].position.z, -2.0f);
  // Mapping values are scaled by 256 and wrapped into 0 to 255. So 0.5 gives 128 and 1.0 gives
  // 256, which wraps to 0, while -0.25 gives -64, which wraps to 192.
  EXPECT_EQ(tri.vertices[0].u, 128);
  EXPECT_EQ(tri.vertices[0].v, 0);
  EXPECT_EQ(tri.vertices[1].u, 192);
  EXPECT_EQ(tri.vertices[1].v, 64);
  EXPECT_EQ(tri.vertices[2].u, 0);  // 2.0 wraps twice
  ASSERT_EQ(tri.faces.size(), 1u);
  // The flags word passes from the file to the face unchanged.
  EXPECT_EQ(tri.faces[0].flags, 7);
  EXPECT_EQ(name_text(tri.faces[0].material_name), "m");
  ASSERT_EQ(scene->materials.size(), 1u);
  const Material& m = *scene->materials[0];
  EXPECT_EQ(tri.faces[0].material, &m);
  EXPECT_EQ(m.colour, pixel_rgb(200, 100, 50)) << "the second colour chunk";
  EXPECT_EQ(m.shading, kShadingLitColour);
  EXPECT_EQ(m.two_sided, 1);
  // The x values are 1, 4 and 7, whose centre is 4. The file holds no pivot, so this value and the
  // bounds exist only because the objects are prepared once reading is done.
  EXPECT_EQ(tri.pivot.x, 4.0f) << "prepared after the load";
  EXPECT_NE(tri.bounds, nullptr);
}

// The shading type follows the order of the chunks in the block.
TEST(TdsReader, MaterialTypeFollowsTheOrderOfItsChunks) {
  // Two chunks that carry no data: their presence alone sets the type. Wire holds against a
  // shading value that follows it, while additive is replaced by one, which is why the cases try
  // both orders.
  const Bytes wire = chunk(0xA085, {}), additive = chunk(0xA083, {});
  const Bytes texture = chunk(0xA200, {chunk(0xA300, {name("map.tga")})});
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    ShadingType type;
  };
  // Each case needs its neighbours to be read correctly. Shading 2 alone hides the material but
  // leaves an earlier wire alone; shading 0 chooses nothing, so the earlier 4 stays in force. A
  // texture chunk after shading 1 changes the type to textured.
  const Case cases[] = {
      {"wire, shading 2", {wire, shading(2)}, kShadingWire},
      {"shading 4, additive", {shading(4), additive}, kShadingAdditive},
      {"additive, shading 4", {additive, shading(4)}, kShadingLitColour},
      {"shading 1, texture", {shading(1), texture}, kShadingTexture},
      {"shading 2", {shading(2)}, kShadingHidden},
      {"shading 3", {shading(3)}, kShadingNormalTexture},
      {"shading 1", {shading(1)}, kShadingLitLights},
      {"shading 0 keeps the type", {shading(4), shading(0)}, kShadingLitColour},
  };
  for (const Case& c : cases) {
    // The name chunk goes first because it is what starts a new material; the chunks after it
    // apply to that material. The rest are appended in a loop, since their order is what is being
    // tested.
    Bytes block = chunk(0xA000, {name("m")});
    for (const Bytes& b : c.chunks) block.insert(block.end(), b.begin(), b.end());
    const auto scene = read(file_of({material({block})}));
    ASSERT_EQ(scene->materials.size(), 1u) << c.what;
    EXPECT_EQ(scene->materials[0]->shading, c.type) << c.what;
  }
}

TEST(TdsReader, ReadsLightsAndCameras) {
  const auto scene = read(file_of({
      chunk(0x4000, {name("lamp"),
                     chunk(0x4600, {floats({1.7f, -2.7f, 3.9f}), chunk(0x0011, {Bytes{9, 9, 9}}),
                                    chunk(0x0010, {floats({1.0f, 0.5f, 0.0f})})})}),
      chunk(0x4000,
            {name("spot"), chunk(0x4600, {floats({0, 0, 10}), chunk(0x0011, {Bytes{1, 2, 3}}),
                                          chunk(0x4610, {floats({5, 6, 7, 20, 40}),
                                                         chunk(0x4656, {floats({1})})})})}),
      // A camera's own sub-chunks (its range) are met by the object's loop and skipped.
      camera("wide", 10.0f, {chunk(0x4720, {floats({1, 1000})})}),
      camera("normal", 50.0f),
      camera("broken", 0.0f),
  }));
  ASSERT_EQ(scene->omni_lights.size(), 1u);
  const OmniLight& lamp = *scene->omni_lights[0];
  EXPECT_EQ(name_text(lamp.name), "lamp");
  // The second colour chunk gives its channels as floats from 0 to 1. The middle one is 0.5 * 255
  // = 127.5, which loses its fraction and becomes 127.
  EXPECT_EQ(lamp.colour, pixel_rgb(255, 127, 0)) << "the last colour chunk wins";
  // Scene axes (1.7, -3.9, 2.7), truncated toward zero.
  EXPECT_EQ(lamp.position.x, 1.0f);
  EXPECT_EQ(lamp.position.y, -3.0f);
  EXPECT_EQ(lamp.position.z, 2.0f);
  // The lamp in the file states no range, so this is the value the reader supplies itself.
  EXPECT_EQ(lamp.range, 1000.0f);
  ASSERT_EQ(scene->spot_lights.size(), 1u);
  const SpotLight& spot = *scene->spot_lights[0];
  // The target goes through the same change of axes as a position: (5, 6, 7) becomes (5, -7, -6).
  // The 20 and 40 after it are angles, not coordinates, and are kept as they stand.
  EXPECT_EQ(spot.target.x, 5.0f);
  EXPECT_EQ(spot.target.y, -7.0f);
  EXPECT_EQ(spot.target.z, -6.0f);
  EXPECT_EQ(spot.hotspot, 20.0f);
  EXPECT_EQ(spot.falloff, 40.0f);
  EXPECT_EQ(spot.colour, pixel_rgb(1, 2, 3));
  ASSERT_EQ(scene->cameras.size(), 3u);
  EXPECT_EQ(scene->cameras[0]->focal, 50.0f) << "a 10 mm lens gives 16, clamped to 50";
  // A 50 mm lens gives 208, above the lower limit of 50, so it is stored without clamping.
  EXPECT_EQ(scene->cameras[1]->focal, 208.0f);
  // A zero lens is not treated as damage. The camera is kept, in its place in the list, with the
  // smallest focal.
  EXPECT_EQ(scene->cameras[2]->focal, 50.0f) << "a lens of 0";
  EXPECT_EQ(scene->cameras[1]->position.y, -30.0f);
  EXPECT_EQ(scene->cameras[1]->position.z, -20.0f);
  EXPECT_EQ(scene->camera, scene->cameras[2].get()) << "the last camera is current";
  EXPECT_EQ(scene->camera_index, 2);
}

TEST(TdsReader, ReadsTracksOfObjectsCamerasAndTargets) {
  // The keyframer names records the editor block has already made. The 0xB005 node names "lamp",
  // which this file does not define, and the load still succeeds; object and camera nodes that
  // name nothing are refused, as RefusesDamagedFiles shows.
  const auto scene = read(file_of(
      {triangle("tri"), camera("cam", 50.0f)},
      {chunk(0xB008, {u32(5), u32(200)}),
       // Tension (bit 0) and bias (bit 2) announce two floats before x, y, z.
       node(0xB002, "tri",
            {track({key(0, 5, {0.5f, 0.25f, 1, 2, 3}), key(0x1FFFF, 0, {4, 5, 6})}, 2)}),
       node(0xB003, "cam",
            {track({key(0, 0, {1, 1, 1}), key(10, 0, {2, 2, 2}), key(20, 0, {3, 3, 3})}, 3)}),
       node(0xB004, "cam", {track({key(0, 0, {7, 8, 9})}, 1)}), node(0xB005, "lamp", {})}));
  EXPECT_EQ(scene->frame_range.start, 5);
  EXPECT_EQ(scene->frame_range.end, 200);
  const Track& t = scene->objects[0]->tracks[kTrackPosition];
  ASSERT_EQ(t.keys.size(), 2u);
  // The flags are kept although the parameters they announce are not: the file's 0.5 and 0.25 are
  // read past, and the key holds 0 for both.
  EXPECT_EQ(t.keys[0].spline_flags, 5);
  EXPECT_EQ(t.keys[0].tension, 0.0f);
  EXPECT_EQ(t.keys[0].bias, 0.0f);
  // Right only if both spline floats were skipped. Taking the value straight after the flags would
  // give (0.5, 0.25, 1) and a y of -1 instead of -3.
  EXPECT_EQ(t.keys[0].value.y, -3.0f);
  // The file's frame 0x1FFFF keeps its low half, 0xFFFF, which is -1 as a signed 16-bit number.
  EXPECT_EQ(t.keys[1].frame, -1) << "the low 16 bits, signed";
  EXPECT_EQ(t.keys[1].value.x, 4.0f);
  const Camera& cam = *scene->cameras[0];
  ASSERT_EQ(cam.tracks[kTrackPosition].keys.size(), 3u);
  // The keys rise by 1 at each step, so the middle key's tangent is 1 too. It isn't stored in the
  // file, so a value here means the tangents were worked out during the load.
  EXPECT_EQ(cam.tracks[kTrackPosition].keys[1].tangent_in.x, 1.0f) << "tangents computed";
  // The 0xB004 node repeats the camera's name, but its position track goes into the camera's
  // target track. The three position keys from the 0xB003 node must survive it.
  ASSERT_EQ(cam.tracks[kTrackTarget].keys.size(), 1u);
  EXPECT_EQ(cam.tracks[kTrackTarget].keys[0].value.z, -8.0f);
}

// NaN and infinity where the reader throws the value away (a camera's bank angle, a key's spline
// parameters) are read past like any value; where a value is used, they are damage.
TEST(TdsReader, NotANumberCountsOnlyWhereTheValueIsUsed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The values fill the camera chunk in order: three for the position, three for the target, then
  // the bank angle and the lens. Which slot holds the odd value decides whether the file is
  // accepted.
  const auto camera_with = [](std::initializer_list<float> values) {
    return chunk(0x4000, {name("cam"), chunk(0x4700, {floats(values)})});
  };
  // Flags of 0x1F announce all five spline parameters, so the caller supplies eight floats: five
  // parameters, then x, y and z. The plain second key shows whether the reader ended the first one
  // at the right byte.
  const auto keyed = [](std::initializer_list<float> values) {
    return file_of({triangle("tri")},
                   {node(0xB002, "tri", {track({key(0, 0x1F, values), key(9, 0, {4, 5, 6})}, 2)})});
  };
  for (const float wild : {nan, inf, -inf}) {
    SCOPED_TRACE(wild);
    const auto accepted = read(file_of({camera_with({10, 20, 30, 0, 0, 0, wild, 50})}));
    ASSERT_EQ(accepted->cameras.size(), 1u);
    EXPECT_EQ(accepted->cameras[0]->position.x, 10.0f);
    const auto keys = read(keyed({wild, wild, wild, wild, wild, 1, 2, 3}));
    const Track& t = keys->objects[0]->tracks[kTrackPosition];
    ASSERT_EQ(t.keys.size(), 2u);
    // The stored parameters are 0, so the NaN or infinity read past in the file does not reach the
    // key.
    EXPECT_EQ(t.keys[0].tension, 0.0f);
    EXPECT_EQ(t.keys[0].ease_from, 0.0f);
    EXPECT_EQ(t.keys[0].value.x, 1.0f);
    // Each file has one odd value, placed where the reader uses it. The rest of the file is well
    // formed, so a refusal can only come from that value.
    const Bytes refused[] = {
        file_of({camera_with({10, wild, 30, 0, 0, 0, 0, 50})}),  // position
        file_of({camera_with({10, 20, 30, 0, wild, 0, 0, 50})}),  // target
        file_of({camera_with({10, 20, 30, 0, 0, 0, 0, wild})}),   // lens
        keyed({0, 0, 0, 0, 0, 1, wild, 3}),                       // a key's value
    };
    for (const Bytes& file : refused) {
      std::unique_ptr<Scene> scene = scene_create();
      const ProgramOutcome outcome = load(*scene, file);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.output.find("not a finite number"), std::string::npos) << outcome.output;
    }
  }
}

// A name keeps 15 bytes; the rest of a longer one is skipped, so what follows reads right.
TEST(TdsReader, CutsOverlongNamesAndReadsOnAfterThem) {
  // The name has 19 characters and a closing zero, so it takes 20 bytes in the file while the
  // record keeps the first 15. The mesh chunk starts after the zero; reading on from the cut would
  // take leftover letters for a chunk header, and the face would not be found.
  const auto scene = read(file_of({triangle("a_name_of_twenty_ch")}));
  ASSERT_EQ(scene->objects.size(), 1u);
  EXPECT_EQ(name_text(scene->objects[0]->name), "a_name_of_twent");
  EXPECT_EQ(scene->objects[0]->faces.size(), 1u);
}

TEST(TdsReader, SkipsChunksItDoesNotKnow) {
  // Unknown chunks stand both before and after the triangle. The reader must step over each by its
  // length field to reach the object, then finish the block without an error.
  const auto scene = read(file_of({chunk(0x1234, {u32(99)}), chunk(0x3D3E, {u32(3)}), triangle(),
                                   chunk(0x0100, {floats({1})})}));
  EXPECT_EQ(scene->objects.size(), 1u);
}

// A second load appends; its keyframer finds the first load's records, which come first.
TEST(TdsReader, SecondLoadAppendsAndAnimatesTheFirstCopy) {
  const Bytes file = file_of(
      {material({chunk(0xA000, {name("m")}), shading(4)}), triangle("tri"), camera("cam", 50.0f)},
      {node(0xB002, "tri", {track({key(0, 0, {1, 1, 1})}, 1)})});
  std::unique_ptr<Scene> scene = scene_create();
  // Both loads go into the same scene, so every name exists twice from here on. Nothing is
  // replaced or merged.
  ASSERT_EQ(load(*scene, file).status, std::nullopt);
  ASSERT_EQ(load(*scene, file).status, std::nullopt);
  EXPECT_EQ(scene->objects.size(), 2u);
  EXPECT_EQ(scene->cameras.size(), 2u);
  EXPECT_EQ(scene->materials.size(), 2u);
  // The two lookups by name differ. A keyframer node takes the first object with the name, so the
  // second file's track goes to object 0 and object 1 stays without keys. Binding a material takes
  // the last one, and it runs over the whole scene, which moves the older face to the newer
  // material as well.
  EXPECT_EQ(scene->objects[0]->tracks[kTrackPosition].keys.size(), 1u);
  EXPECT_TRUE(scene->objects[1]->tracks[kTrackPosition].keys.empty());
  EXPECT_EQ(scene->objects[1]->faces[0].material, scene->materials[1].get()) << "the later one";
  EXPECT_EQ(scene->objects[0]->faces[0].material, scene->materials[1].get()) << "rebound";
}

TEST(TdsReader, EndsTheProgramWithTheReadersErrors) {
  struct Case {
    const char* what;
    Bytes file;
    int code;  // the reason the reader gives
    const char* message;
  };
  // These files are refused before any chunk inside them is read, with fixed messages that differ
  // from those for damage. Three bytes are too few for the 6-byte header, so that file counts as a
  // failed read even though it starts with the right id.
  const Case cases[] = {
      {"an editor block without the main chunk", chunk(0x3D3D, {triangle()}), kErrorNot3ds,
       "This doesn't seems to be a .3ds file.\n"},
      {"an empty file", {}, kErrorReadFile, "Could not read from file.\n"},
      {"less than a header", Bytes{0x4D, 0x4D, 6}, kErrorReadFile, "Could not read from file.\n"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Scene> scene = scene_create();
    const std::string path = write_temp_file("scene.3ds", c.file).string();
    // The load is first called directly, to see the code it returns, and then through
    // exit_on_failure, to see what the user gets. The loader itself reports the failure and leaves
    // ending the program to its caller.
    EXPECT_EQ(scene_load_from_file(*scene, path.c_str()).code, c.code) << c.what;
    const ProgramOutcome outcome = load(*scene, c.file);
    EXPECT_EQ(outcome.status, 1) << c.what;
    // The whole output is compared, so an extra line or a second message would fail the test too.
    EXPECT_EQ(outcome.output, std::string("[QUORVEL ENGINE ERROR]:\n") + c.message) << c.what;
  }
  std::unique_ptr<Scene> scene = scene_create();
  const Failure failure = scene_load_from_file(*scene, "/nonexistent/x.3ds");
  EXPECT_EQ(failure.code, kErrorOpenFile);
  EXPECT_EQ(failure.file, FailureFile::kReason);
  // The failure carries the system's error number for the caller, while the printed message stays
  // the general one and does not include it.
  EXPECT_EQ(failure.error_number, ENOENT);
  const ProgramOutcome missing =
      run_until_exit([&] { exit_on_failure(scene_load_from_file(*scene, "/nonexistent/x.3ds")); });
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "[QUORVEL ENGINE ERROR]:\nCould not open file.\n");
}

// Every size, count and index of a damaged file is checked before use: the load ends with a
// message naming the fault, never reads or writes outside its records, and never loops.
TEST(TdsReader, RefusesDamagedFiles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Wraps any chunks as the mesh of an object "o". Unlike triangle(), it adds nothing of its own,
  // so a case can leave out the vertices, put chunks in the wrong order or claim a wrong count.
  const auto mesh = [](std::initializer_list<Bytes> chunks) {
    return chunk(0x4000, {name("o"), chunk(0x4100, chunks)});
  };
  const Bytes good = file_of({triangle()});
  Bytes cut = good;
  // Removes the last 5 bytes but leaves the length fields alone, so the main chunk now claims more
  // than the file holds.
  cut.resize(good.size() - 5);
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  // Several cases sit right at a limit. With one vertex the valid index is 0 and the face names 1;
  // with one face the group names face 1. A chunk of length 0 would never move the reader forward,
  // so it has to be refused for the loop to end. In the last case the flags promise five floats
  // and a value, eight in all, but three follow.
  const Case cases[] = {
      {"a chunk of length 0", file_of({chunk_claiming(0x1234, 0, {})}), "shorter than its header"},
      {"a chunk past its parent", file_of({chunk_claiming(0x4000, 4000, {name("x")})}),
       "runs past the chunk that holds it"},
      {"a file cut short", cut, "main chunk's length"},
      {"a header cut off", file_of({Bytes{1, 2, 3}}), "header is cut off"},
      {"more vertices than the chunk",
       file_of({mesh({chunk(0x4110, {u16(500), floats({1, 2, 3})})})}), "more vertices"},
      {"more faces than the chunk", file_of({mesh({chunk(0x4120, {u16(9), u16(0)})})}),
       "more faces"},
      {"a face past the vertices",
       file_of({mesh({chunk(0x4110, {u16(1), floats({1, 2, 3})}),
                      chunk(0x4120, {u16(1), u16(0), u16(0), u16(1), u16(0)})})}),
       "names a vertex"},
      {"a material group past the faces",
       file_of({mesh({chunk(0x4110, {u16(3), floats({1, 2, 3, 4, 5, 6, 7, 8, 9})}),
                      chunk(0x4120, {u16(1), u16(0), u16(1), u16(2), u16(0),
                                     chunk(0x4130, {name("m"), u16(1), u16(1)})})})}),
       "names a face"},
      {"a material group before the faces",
       file_of({mesh({chunk(0x4130, {name("m"), u16(1), u16(0)})})}), "names a face"},
      {"more mapping pairs than the chunk",
       file_of({mesh({chunk(0x4140, {u16(70), floats({1, 2})})})}), "more pairs"},
      {"a vertex that is not a number",
       file_of({mesh({chunk(0x4110, {u16(1), floats({1, nan, 3})})})}), "not a finite number"},
      {"a light beyond the integers",
       file_of({chunk(0x4000, {name("l"), chunk(0x4600, {floats({1e20f, 0, 0})})})}), "too large"},
      {"a name without its end", file_of({chunk(0x4000, {Bytes{'a', 'b', 'c'}})}),
       "runs past its end"},
      {"a camera chunk too short",
       file_of({chunk(0x4000, {name("c"), chunk(0x4700, {floats({1, 2})})})}), "runs past its end"},
      {"a material chunk before any material", file_of({material({shading(4)})}),
       "before any material"},
      {"a track before its node header",
       file_of({triangle()}, {chunk(0xB002, {track({key(0, 0, {1, 2, 3})}, 1)})}),
       "before its node header"},
      {"a node naming nothing", file_of({triangle()}, {node(0xB002, "ghost", {})}),
       "names nothing"},
      {"a camera node naming an object", file_of({triangle("tri")}, {node(0xB003, "tri", {})}),
       "names nothing"},
      {"a key count beyond the chunk",
       file_of({triangle()}, {node(0xB002, "tri", {track({key(0, 0, {1, 2, 3})}, 0xFFFFFFFFu)})}),
       "more keys"},
      {"spline parameters past the chunk",
       file_of({triangle()}, {node(0xB002, "tri", {track({key(0, 0x1F, {1, 2, 3})}, 1)})}),
       "runs past its end"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Scene> scene = scene_create();
    const ProgramOutcome outcome = load(*scene, c.file);
    // Status 1 is the reader's own ending. Together with the text below it tells a refusal apart
    // from a crash or from a load that quietly succeeded.
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_NE(outcome.output.find("is damaged"), std::string::npos)
        << c.what << ": " << outcome.output;
    // The fragment names the particular check. Without it, a case could pass because some other
    // check refused the file first.
    EXPECT_NE(outcome.output.find(c.message), std::string::npos)
        << c.what << ": " << outcome.output;
  }
}

// The library's size field bounds the member: a member that claims more than the library holds
// is refused before its chunks are trusted.
TEST(TdsReader, ReadsAMemberOfTheLibraryAndRefusesOneCutOff) {
  // A library is a run of members, each with a name closed by a zero, a 32-bit size and its bytes.
  // The 3-byte member in front makes the search step over it by its size before it finds "a.3ds".
  const Bytes member = file_of({triangle("first")});
  Bytes library = join({name("other.bin"), u32(3), Bytes{1, 2, 3}, name("a.3ds"),
                        u32(static_cast<std::uint32_t>(member.size())), member});
  const std::string path = write_temp_file("auto", library).string();
  std::unique_ptr<Scene> scene = scene_create();
  // The library is local to this block and gone before the scene is examined, so the checks below
  // use records that do not depend on it.
  ProgramOutcome outcome = run_until_exit([&] {
    DataLibrary lib;
    exit_on_failure(library_open(lib, path.c_str()));
    exit_on_failure(scene_load_from_library(*scene, "a.3ds", lib));
  });
  ASSERT_EQ(outcome.status, std::nullopt) << outcome.output;
  ASSERT_EQ(scene->objects.size(), 1u);
  EXPECT_EQ(name_text(scene->objects[0]->name), "first");

  // Drops one byte of the member's data while its size field keeps the old value. The size is
  // compared with what the library holds, so the message speaks of the member and not of a damaged
  // chunk.
  library.resize(library.size() - 1);
  const std::string cut = write_temp_file("cut", library).string();
  outcome = run_until_exit([&] {
    DataLibrary lib;
    exit_on_failure(library_open(lib, cut.c_str()));
    exit_on_failure(scene_load_from_library(*scene, "a.3ds", lib));
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("member is cut off"), std::string::npos) << outcome.output;
}

// The six scenes as the start-up loads them from the generated library.
TEST(SceneLoading, LoadsTheSixScenesWithWhatTheirScenesMove) {
  const std::string library_path = std::string(DIMSK_DATA_DIR) + "/auto";
  LoadedScenes scenes;
  // Holds one plain load of the model that scenes_load loads twice. It serves further down as the
  // unchanged original for both copies.
  std::unique_ptr<Scene> single = scene_create();
  const ProgramOutcome outcome = run_until_exit([&] {
    DataLibrary library;
    exit_on_failure(library_open(library, library_path.c_str()));
    scenes_load(scenes, library);
    exit_on_failure(scene_load_from_library(*single, "normal.3ds", library));
  });
  ASSERT_EQ(outcome.status, std::nullopt) << outcome.output;

  // Pairs each loaded scene with the model its file was written from and the number of times that
  // file is loaded. Counts are the model's times the loads, so the scene loaded twice must hold
  // double.
  struct Expected {
    const char* member;
    const Scene* scene;
    TdsFile model;
    int loads;
  };
  const Expected expected[] = {{"skyb.3ds", scenes.sky.get(), model_sky(), 1},
                               {"hda.3ds", scenes.house.get(), model_house(), 1},
                               {"depth.3ds", scenes.depth.get(), model_depth(), 1},
                               {"stars.3ds", scenes.stars.get(), model_stars(), 1},
                               {"normal.3ds", scenes.normals.get(), model_normal(), 2},
                               {"torus.3ds", scenes.torus.get(), model_torus(), 1}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.member);
    ASSERT_NE(e.scene, nullptr);
    ASSERT_EQ(e.scene->objects.size(), e.model.meshes.size() * e.loads);
    ASSERT_EQ(e.scene->cameras.size(), e.model.cameras.size() * e.loads);
    // The current camera is the last one the file defines, by pointer and by index.
    EXPECT_EQ(e.scene->camera, e.scene->cameras.back().get());
    // With two loads the last camera is the one from the second load, so the index follows the
    // whole list and not the count of one file.
    EXPECT_EQ(e.scene->camera_index, static_cast<int>(e.scene->cameras.size()) - 1);
    EXPECT_EQ(name_text(e.scene->camera->name), e.model.cameras.back().name);
    for (const auto& object : e.scene->objects) {
      for (const Face& face : object->faces)
        ASSERT_NE(face.material, nullptr) << name_text(object->name);
    }
  }
  EXPECT_FALSE(scenes.house->omni_lights.empty());
  EXPECT_GE(scenes.depth->objects.size(), 3u);
  EXPECT_GE(scenes.torus->objects.size(), 3u);

  // Both loads of the sphere, the first one's first; only object 0 is drawn, object 1 keeps the
  // rest shape vertex for vertex.
  const Scene& normals = *scenes.normals;
  // Makes the modulo below valid: the list must be two full copies in a row, neither more nor
  // less.
  ASSERT_EQ(normals.objects.size(), 2 * single->objects.size());
  EXPECT_TRUE(normals.objects[0]->flags & kObjectVisible);
  EXPECT_FALSE(normals.objects[1]->flags & kObjectVisible);
  // Setting the visible bit in object 1's flags must give object 0's flags exactly. Object 0 has
  // that bit set, so equality means no other bit differs between the two.
  EXPECT_EQ(normals.objects[1]->flags | kObjectVisible, normals.objects[0]->flags)
      << "only bit 0 cleared";
  ASSERT_GE(normals.objects[0]->vertices.size(), 222u);
  for (std::size_t i = 0; i < normals.objects.size(); ++i) {
    const MeshObject& copy = *normals.objects[i];
    // The modulo maps both copies onto the same original. If one load gives n objects, index n is
    // the first object of the second copy and maps back to 0.
    const MeshObject& original = *single->objects[i % single->objects.size()];
    EXPECT_EQ(name_text(copy.name), name_text(original.name));
    // Must stop the test on a mismatch, because the loop indexes the original with the copy's
    // vertex count.
    ASSERT_EQ(copy.vertices.size(), original.vertices.size());
    for (std::size_t v = 0; v < copy.vertices.size(); ++v) {
      // Exact equality is right here: the copies come from the same bytes through the same
      // conversion, so any difference means a vertex was changed after loading.
      EXPECT_EQ(copy.vertices[v].position.x, original.vertices[v].position.x);
      EXPECT_EQ(copy.vertices[v].position.y, original.vertices[v].position.y);
      EXPECT_EQ(copy.vertices[v].position.z, original.vertices[v].position.z);
    }
  }
}
