/*
 * Serialises a TdsFile into the nested chunks of a 3DS file, in one byte vector that the helpers
 * only append to. A chunk opens with its id and a zero length, takes its own data and then its
 * sub-chunks, and gets its real length when it is closed. An inner chunk must therefore be closed
 * before its parent, and nothing may be appended between a chunk's last byte and its close. Names,
 * counts and indexes are checked on the way, and a violation throws std::invalid_argument out of
 * tds_write, so the caller never receives a partial file.
 */
#include "tools/assets/tds_writer.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "core/bytes.h"
#include "scene/tds_chunks.h"

namespace {

constexpr std::uint32_t kFormatVersion = 3;
constexpr std::uint16_t kKeyframerRevision = 5;
constexpr std::uint16_t kNoParent = 0xFFFF;  // a node at the top of the hierarchy
// The list counts below are stored in 16 bits, so 65535 entries still fit, while 65536 would be
// cast to 0.
constexpr std::size_t kMaxListCount = std::numeric_limits<std::uint16_t>::max();

// Names are stored zero-terminated, so a zero inside one would end it early for a reader and leave
// the rest to be taken for the data that follows. Fifteen bytes pass and sixteen throw, the
// terminator not counted.
void check_name(const std::string& name) {
  if (name.size() > kTdsNameMax || name.find('\0') != std::string::npos) {
    throw std::invalid_argument("3DS name must be at most 15 bytes without a zero: " + name);
  }
}

// Must run before the matching count is cast to 16 bits, since the cast itself would wrap
// silently.
void check_count(std::size_t count, const std::string& what) {
  if (count > kMaxListCount) throw std::invalid_argument("3DS list too long: " + what);
}

// Each inner chunk takes 9 bytes, a 6-byte header and three components, so the whole block is 24
// bytes. Both copies carry the same values: no gamma curve is applied to the second.
void put_colour_pair(std::vector<std::uint8_t>& out, std::uint16_t id, TdsColour colour) {
  const std::size_t block = tds_chunk_begin(out, id);
  // The plain colour and its gamma-corrected twin; readers that keep one take the second.
  for (const std::uint16_t kind : {kChunkColour24, kChunkLinearColour24}) {
    const std::size_t sub = tds_chunk_begin(out, kind);
    tds_put_u8(out, colour.red);
    tds_put_u8(out, colour.green);
    tds_put_u8(out, colour.blue);
    tds_chunk_end(out, sub);
  }
  tds_chunk_end(out, block);
}

// The chunk's presence is the whole message: it is closed as soon as it is opened, leaving a bare
// header whose length is 6. An unset flag is expressed by writing no chunk at all.
void put_flag_chunk(std::vector<std::uint8_t>& out, std::uint16_t id) {
  tds_chunk_end(out, tds_chunk_begin(out, id));
}

void put_material(std::vector<std::uint8_t>& out, const TdsMaterial& material) {
  check_name(material.name);
  const std::size_t block = tds_chunk_begin(out, kChunkMaterialBlock);
  const std::size_t name = tds_chunk_begin(out, kChunkMaterialName);
  tds_put_name(out, material.name);
  tds_chunk_end(out, name);
  const TdsColour& d = material.diffuse;
  // Ambient is a quarter of the diffuse colour in integer division, rounding down: 200 gives 50,
  // 255 gives 63, and anything below 4 gives 0.
  put_colour_pair(out, kChunkAmbient,
                  {static_cast<std::uint8_t>(d.red / 4), static_cast<std::uint8_t>(d.green / 4),
                   static_cast<std::uint8_t>(d.blue / 4)});
  put_colour_pair(out, kChunkDiffuse, d);
  put_colour_pair(out, kChunkSpecular, {255, 255, 255});
  // Shading is optional: without a value the chunk is left out and no default is written in its
  // place.
  if (material.shading) {
    const std::size_t shading = tds_chunk_begin(out, kChunkShading);
    bytes_append_u16(out, static_cast<std::uint16_t>(*material.shading));
    tds_chunk_end(out, shading);
  }
  if (material.two_sided) put_flag_chunk(out, kChunkTwoSided);
  if (material.additive) put_flag_chunk(out, kChunkAdditive);
  if (material.wire) put_flag_chunk(out, kChunkWire);
  if (!material.texture.empty()) {
    const std::size_t map = tds_chunk_begin(out, kChunkTextureMap);
    const std::size_t amount = tds_chunk_begin(out, kChunkPercentInt);
    bytes_append_u16(out, 100);
    tds_chunk_end(out, amount);
    const std::size_t file = tds_chunk_begin(out, kChunkMapFileName);
    tds_put_name(out, material.texture);
    tds_chunk_end(out, file);
    tds_chunk_end(out, map);
  }
  tds_chunk_end(out, block);
}

// The name lies directly in the object chunk, ahead of the mesh chunk, because a reader has to
// step over it to find the first sub-chunk. Counts are checked before anything is appended,
// indexes as they are written.
void put_mesh(std::vector<std::uint8_t>& out, const TdsMesh& mesh) {
  check_name(mesh.name);
  check_count(mesh.vertices.size(), mesh.name + " vertices");
  check_count(mesh.faces.size(), mesh.name + " faces");
  // Mapping pairs belong to vertices by position, so the lists must match in length. That equality
  // also keeps the mapping count within 16 bits, as the vertex count has already been checked.
  if (!mesh.mapping.empty() && mesh.mapping.size() != mesh.vertices.size()) {
    throw std::invalid_argument("3DS mapping must give one pair per vertex: " + mesh.name);
  }
  const std::size_t object = tds_chunk_begin(out, kChunkNamedObject);
  tds_put_name(out, mesh.name);
  const std::size_t triangles = tds_chunk_begin(out, kChunkTriangleMesh);

  const std::size_t vertices = tds_chunk_begin(out, kChunkVertexList);
  bytes_append_u16(out, static_cast<std::uint16_t>(mesh.vertices.size()));
  for (const TdsPoint& p : mesh.vertices) tds_put_point(out, p);
  tds_chunk_end(out, vertices);

  if (!mesh.mapping.empty()) {
    const std::size_t mapping = tds_chunk_begin(out, kChunkMappingList);
    bytes_append_u16(out, static_cast<std::uint16_t>(mesh.mapping.size()));
    for (const TdsMesh::Mapping& m : mesh.mapping) {
      tds_put_float(out, m.u);
      tds_put_float(out, m.v);
    }
    tds_chunk_end(out, mapping);
  }

  // Identity local axes at the origin: the vertices are already where the object stands.
  const std::size_t axes = tds_chunk_begin(out, kChunkLocalAxes);
  // Twelve floats: rows 0 to 2 are the unit axes, and row 3 is the origin, all zeros because no
  // column index reaches 3.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) tds_put_float(out, row == column ? 1.0f : 0.0f);
  }
  tds_chunk_end(out, axes);

  const std::size_t faces = tds_chunk_begin(out, kChunkFaceList);
  bytes_append_u16(out, static_cast<std::uint16_t>(mesh.faces.size()));
  for (const TdsFace& f : mesh.faces) {
    // An index must be below the vertex count: with 8 vertices, 7 is accepted and 8 throws. A mesh
    // with faces but no vertices therefore fails on its first face.
    for (const std::uint16_t index : {f.a, f.b, f.c}) {
      if (index >= mesh.vertices.size()) {
        throw std::invalid_argument("3DS face names a vertex out of range: " + mesh.name);
      }
      bytes_append_u16(out, index);
    }
    bytes_append_u16(out, f.flags);
  }
  // Material groups are sub-chunks of the face list, so they follow the face records and come
  // before that chunk is closed. A group refers to its material by name and to its faces by their
  // position in the list above.
  for (const TdsMaterialGroup& group : mesh.groups) {
    check_name(group.material);
    check_count(group.faces.size(), mesh.name + " group " + group.material);
    const std::size_t chunk = tds_chunk_begin(out, kChunkFaceMaterial);
    tds_put_name(out, group.material);
    bytes_append_u16(out, static_cast<std::uint16_t>(group.faces.size()));
    for (const std::uint16_t face : group.faces) {
      if (face >= mesh.faces.size()) {
        throw std::invalid_argument("3DS material group names a face out of range: " + mesh.name);
      }
      bytes_append_u16(out, face);
    }
    tds_chunk_end(out, chunk);
  }
  tds_chunk_end(out, faces);

  tds_chunk_end(out, triangles);
  tds_chunk_end(out, object);
}

// Lights store colour as fractions of full scale rather than bytes: 255 becomes 1.0 and 51 becomes
// 0.2.
void put_colour_fractions(std::vector<std::uint8_t>& out, TdsColour colour) {
  const std::size_t chunk = tds_chunk_begin(out, kChunkColourFloat);
  for (const std::uint8_t c : {colour.red, colour.green, colour.blue}) {
    tds_put_float(out, static_cast<float>(c) / 255.0f);
  }
  tds_chunk_end(out, chunk);
}

void put_light(std::vector<std::uint8_t>& out, const TdsLight& light) {
  check_name(light.name);
  const std::size_t object = tds_chunk_begin(out, kChunkNamedObject);
  tds_put_name(out, light.name);
  const std::size_t chunk = tds_chunk_begin(out, kChunkLight);
  tds_put_point(out, light.position);
  put_colour_fractions(out, light.colour);
  // A spotlight is an ordinary light with one more chunk nested inside, after the position and
  // colour; without it the light has no target or cone.
  if (light.spot) {
    const std::size_t spot = tds_chunk_begin(out, kChunkSpotLight);
    tds_put_point(out, light.spot->target);
    tds_put_float(out, light.spot->hotspot);
    tds_put_float(out, light.spot->falloff);
    tds_chunk_end(out, spot);
  }
  tds_chunk_end(out, chunk);
  tds_chunk_end(out, object);
}

void put_camera(std::vector<std::uint8_t>& out, const TdsCamera& camera) {
  check_name(camera.name);
  const std::size_t object = tds_chunk_begin(out, kChunkNamedObject);
  tds_put_name(out, camera.name);
  const std::size_t chunk = tds_chunk_begin(out, kChunkCamera);
  tds_put_point(out, camera.position);
  tds_put_point(out, camera.target);
  tds_put_float(out, camera.bank);
  tds_put_float(out, camera.lens);
  tds_chunk_end(out, chunk);
  tds_chunk_end(out, object);
}

// The enumerator's value doubles as the chunk id, so a new kind needs the id of its chunk as its
// value. Each node is written at the top of the hierarchy.
void put_node(std::vector<std::uint8_t>& out, const TdsNode& node, std::uint16_t id) {
  check_name(node.name);
  const std::size_t chunk = tds_chunk_begin(out, static_cast<std::uint16_t>(node.kind));
  const std::size_t node_id = tds_chunk_begin(out, kChunkNodeId);
  bytes_append_u16(out, id);
  tds_chunk_end(out, node_id);

  const std::size_t header = tds_chunk_begin(out, kChunkNodeHeader);
  tds_put_name(out, node.name);
  bytes_append_u16(out, 0);  // flags
  bytes_append_u16(out, 0);  // more flags
  bytes_append_u16(out, kNoParent);
  tds_chunk_end(out, header);

  // Only object nodes carry a pivot; the other kinds go straight on to their track.
  if (node.kind == TdsNode::Kind::kObject) {
    const std::size_t pivot = tds_chunk_begin(out, kChunkNodePivot);
    tds_put_point(out, {});
    tds_chunk_end(out, pivot);
  }
  // A node without keys gets no track chunk, not an empty one. Each key takes 18 bytes: a 4-byte
  // frame, 2 bytes of flags and three floats. Keys are written in the order given, without
  // sorting.
  if (!node.keys.empty()) {
    const std::size_t track = tds_chunk_begin(out, kChunkPositionTrack);
    bytes_append_u16(out, 0);  // track flags: play once
    bytes_append_u32(out, 0);
    bytes_append_u32(out, 0);
    bytes_append_u32(out, static_cast<std::uint32_t>(node.keys.size()));
    for (const TdsKey& key : node.keys) {
      bytes_append_u32(out, key.frame);
      bytes_append_u16(out, 0);  // no spline parameters follow
      tds_put_point(out, key.value);
    }
    tds_chunk_end(out, track);
  }
  tds_chunk_end(out, chunk);
}

void put_keyframer(std::vector<std::uint8_t>& out, const TdsFile& file) {
  const std::size_t block = tds_chunk_begin(out, kChunkKeyframer);
  const std::size_t header = tds_chunk_begin(out, kChunkKeyframerHeader);
  bytes_append_u16(out, kKeyframerRevision);
  tds_put_name(out, "");
  bytes_append_u32(out, file.end_frame);
  tds_chunk_end(out, header);

  const std::size_t range = tds_chunk_begin(out, kChunkFrameRange);
  bytes_append_u32(out, file.start_frame);
  bytes_append_u32(out, file.end_frame);
  tds_chunk_end(out, range);
  const std::size_t current = tds_chunk_begin(out, kChunkCurrentFrame);
  bytes_append_u32(out, file.start_frame);
  tds_chunk_end(out, current);

  // Besides guarding the cast, this limit makes the highest id 65534, so no node's id can equal
  // kNoParent.
  check_count(file.nodes.size(), "keyframer nodes");
  for (std::size_t i = 0; i < file.nodes.size(); ++i) {
    put_node(out, file.nodes[i], static_cast<std::uint16_t>(i));
  }
  tds_chunk_end(out, block);
}

}  // namespace

// Returns an offset rather than a pointer, because later appends may reallocate the vector. The
// zero length only reserves four bytes until tds_chunk_end fills them in.
std::size_t tds_chunk_begin(std::vector<std::uint8_t>& out, std::uint16_t id) {
  const std::size_t start = out.size();
  bytes_append_u16(out, id);
  bytes_append_u32(out, 0);
  return start;
}

// The length counts from the id onwards, so it includes the 6-byte header and every nested chunk:
// a chunk holding one 4-byte value gets 10.
void tds_chunk_end(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t length = out.size() - start;
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("3DS chunk longer than its 32-bit length");
  }
  // Skips the 2-byte id to overwrite the length reserved by tds_chunk_begin.
  bytes_write_u32(&out[start + 2], static_cast<std::uint32_t>(length));
}

void tds_put_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

// Stores the float's bit pattern unchanged; a numeric conversion to an integer would lose the
// fraction.
void tds_put_float(std::vector<std::uint8_t>& out, float value) {
  bytes_append_u32(out, std::bit_cast<std::uint32_t>(value));
}

void tds_put_point(std::vector<std::uint8_t>& out, TdsPoint point) {
  tds_put_float(out, point.x);
  tds_put_float(out, point.y);
  tds_put_float(out, point.z);
}

// Adds the terminator but checks nothing; callers run check_name first where the 15-byte limit
// applies.
void tds_put_name(std::vector<std::uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

// The main chunk starts at offset 0 and is closed last, so its length equals the size of the
// returned vector. The editor chunk is closed before the keyframer is written, which makes the two
// siblings.
std::vector<std::uint8_t> tds_write(const TdsFile& file) {
  std::vector<std::uint8_t> out;
  const std::size_t main = tds_chunk_begin(out, kChunkMain);
  const std::size_t version = tds_chunk_begin(out, kChunkFileVersion);
  bytes_append_u32(out, kFormatVersion);
  tds_chunk_end(out, version);

  const std::size_t editor = tds_chunk_begin(out, kChunkEditor);
  const std::size_t mesh_version = tds_chunk_begin(out, kChunkMeshVersion);
  bytes_append_u32(out, kFormatVersion);
  tds_chunk_end(out, mesh_version);
  const std::size_t scale = tds_chunk_begin(out, kChunkMasterScale);
  tds_put_float(out, 1.0f);
  tds_chunk_end(out, scale);
  for (const TdsMaterial& material : file.materials) put_material(out, material);
  for (const TdsMesh& mesh : file.meshes) put_mesh(out, mesh);
  for (const TdsLight& light : file.lights) put_light(out, light);
  for (const TdsCamera& camera : file.cameras) put_camera(out, camera);
  tds_chunk_end(out, editor);

  // A scene without nodes still gets a keyframer when end_frame is set, so its frame range is
  // kept; start_frame alone does not bring one about.
  if (!file.nodes.empty() || file.end_frame != 0) put_keyframer(out, file);
  tds_chunk_end(out, main);
  return out;
}
