#include "scene/tds.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/fatal.h"
#include "core/input_file.h"
#include "core/truncate.h"
#include "scene/keyframe.h"
#include "scene/mesh.h"
#include "scene/tds_chunks.h"

namespace {

constexpr long kHeaderSize = 6;  // identifier (2 bytes) and length (4 bytes, header included)
constexpr long kVertexSize = 12;
constexpr long kFaceSize = 8;
constexpr long kMappingSize = 8;
constexpr long kIndexSize = 2;
constexpr long kKeyMinSize = 18;         // frame, spline flags and x, y, z, without parameters
constexpr int kSplineParameterBits = 5;  // tension, continuity, bias, ease-to, ease-from
constexpr long kDiffuseSize = 18;        // two colour chunks of 9 bytes: header and 3 bytes
constexpr long kDiffuseColourAt = 15;    // the second chunk's red, green, blue
constexpr long kNodeHeaderTail = 6;      // three 16-bit values after the name, not used
constexpr long kTrackSkip = 8;           // two 32-bit values after the track flags, not used

// A camera's lens in millimetres gives the focal value 256 - 2400 / lens within these bounds.
constexpr float kFocalBase = 256.0f;
constexpr float kFocalLensScale = 2400.0f;
constexpr float kFocalMin = 50.0f;
constexpr float kFocalMax = 512.0f;

// Shading values of a material block and the shading types they give.
constexpr std::int16_t kShadingValueFlat = 1;
constexpr std::int16_t kShadingValueGouraud = 2;
constexpr std::int16_t kShadingValuePhong = 3;
constexpr std::int16_t kShadingValueMetal = 4;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The state of one load. Positions are absolute in the stream, so a library member is read the
// same way as a file that starts at offset 0.
struct ChunkReader {
  std::FILE* stream;
  Scene& scene;
  const char* source;  // the member or file name, for messages
  long begin;          // where the file's bytes start in the stream
  long end;            // where they end: the member's or the file's size after begin
  long position;       // where the stream stands
};

struct Chunk {
  std::uint16_t id;
  long start;
  long end;  // start plus the chunk's length
};

// A refusal met anywhere down the nested chunk readers: thrown where it is met and caught by the
// two entry points, which hand its Failure back. It never leaves this file, and no C frame lies
// between the throw and the catch; what the load built so far is held by owners that let go of
// it on the way out.
struct LoadRefused {
  Failure failure;
};

[[noreturn]] void refuse(Failure failure) { throw LoadRefused{std::move(failure)}; }

[[noreturn]] void damaged(const ChunkReader& r, const Chunk& chunk, const char* what) {
  char message[512];
  std::snprintf(message, sizeof message,
                "The .3ds file \"%s\" is damaged: %s (chunk 0x%04X at byte %ld).\n", r.source, what,
                chunk.id, chunk.start - r.begin);
  refuse(failure_text(message));
}

void seek(ChunkReader& r, long position) {
  if (std::fseek(r.stream, position, SEEK_SET) != 0) refuse(failure_code(kErrorSeekFile));
  r.position = position;
}

// Every read goes through here: exactly n bytes, within `limit` (the end of the chunk being
// read, which lies inside the file's bytes).
void read_exact(ChunkReader& r, const Chunk& chunk, std::span<std::uint8_t> bytes, long limit) {
  const long n = static_cast<long>(bytes.size());
  if (n > limit - r.position) damaged(r, chunk, "its data runs past its end");
  if (n > 0 && std::fread(bytes.data(), 1, bytes.size(), r.stream) != bytes.size()) {
    refuse(failure_code(kErrorReadFile));
  }
  r.position += n;
}

std::uint16_t read_u16(ChunkReader& r, const Chunk& chunk) {
  std::array<std::uint8_t, 2> b;
  read_exact(r, chunk, b, chunk.end);
  return bytes_read_u16(b.data());
}
std::uint32_t read_u32(ChunkReader& r, const Chunk& chunk) {
  std::array<std::uint8_t, 4> b;
  read_exact(r, chunk, b, chunk.end);
  return bytes_read_u32(b.data());
}

// A position, mapping value or key parameter must be a number; the renderer turns positions into
// screen coordinates and would meet undefined conversions otherwise.
float finite(const ChunkReader& r, const Chunk& chunk, float value) {
  if (!std::isfinite(value)) damaged(r, chunk, "a value that is not a finite number");
  return value;
}

// The floats as stored, numbers or not: for fields that are read past and thrown away.
template <std::size_t N>
std::array<float, N> read_any_floats(ChunkReader& r, const Chunk& chunk) {
  std::array<std::uint8_t, 4 * N> b;
  read_exact(r, chunk, b, chunk.end);
  std::array<float, N> values;
  for (std::size_t i = 0; i < N; ++i) values[i] = bytes_read_float(&b[4 * i]);
  return values;
}

template <std::size_t N>
std::array<float, N> read_floats(ChunkReader& r, const Chunk& chunk) {
  std::array<float, N> values = read_any_floats<N>(r, chunk);
  for (float& value : values) value = finite(r, chunk, value);
  return values;
}

// Truncates toward zero; a value beyond what the integer holds is damage, not a wrap.
std::int32_t to_int32(const ChunkReader& r, const Chunk& chunk, float value) {
  std::int32_t truncated = 0;
  if (!truncate_checked(value, truncated)) {
    damaged(r, chunk, "a coordinate too large for the scene");
  }
  return truncated;
}

// The low 8 bits of value truncated toward zero: so 1.0 of a texture wraps to 0, -0.25 to 192.
std::uint8_t low_byte(const ChunkReader& r, const Chunk& chunk, float value) {
  if (!(value > -9.0e18f && value < 9.0e18f)) damaged(r, chunk, "a value too large to wrap");
  return static_cast<std::uint8_t>(static_cast<std::int64_t>(value) & 0xFF);
}

// Bytes one at a time into the 16-byte name until a zero or the 16th byte, whose place then
// holds the zero. The rest of a longer name is skipped, so the reads after it start where the
// writer meant them to.
Name read_name(ChunkReader& r, const Chunk& chunk) {
  Name name{};
  std::uint8_t byte = 1;
  std::size_t length = 0;
  while (length < name.size() && byte != 0) {
    read_exact(r, chunk, std::span(&byte, 1), chunk.end);
    name[length++] = static_cast<char>(byte);
  }
  name[length - 1] = '\0';
  while (byte != 0) read_exact(r, chunk, std::span(&byte, 1), chunk.end);
  return name;
}

Chunk read_header(ChunkReader& r, long parent_end) {
  Chunk chunk{0, r.position, r.position};
  std::array<std::uint8_t, kHeaderSize> b;
  if (parent_end - r.position < kHeaderSize) damaged(r, chunk, "a chunk header is cut off");
  read_exact(r, chunk, b, parent_end);
  chunk.id = bytes_read_u16(b.data());
  const std::uint32_t length = bytes_read_u32(&b[2]);
  if (length < kHeaderSize) damaged(r, chunk, "a chunk shorter than its header");
  if (length > static_cast<std::uint32_t>(parent_end - chunk.start)) {
    damaged(r, chunk, "a chunk runs past the chunk that holds it");
  }
  chunk.end = chunk.start + static_cast<long>(length);
  return chunk;
}

// Reads the headers of the chunks up to `end` and hands each to `handle`, which returns false for
// a chunk it does not know; that one is skipped by its length. A handler that reads a fixed
// payload leaves the stream after it, and the loop reads the next header from there: so the
// sub-chunks of a face list reach the mesh's loop as if they were its own.
template <typename Handle>
void chunk_loop(ChunkReader& r, long end, Handle&& handle) {
  while (r.position < end) {
    const Chunk chunk = read_header(r, end);
    if (!handle(chunk)) seek(r, chunk.end);
  }
}

// How many records of `size` bytes the rest of the chunk holds at most.
long records_left(const ChunkReader& r, const Chunk& chunk, long size) {
  return (chunk.end - r.position) / size;
}

void read_vertex_list(ChunkReader& r, const Chunk& chunk, MeshObject& object) {
  const long count = read_u16(r, chunk);
  if (count > records_left(r, chunk, kVertexSize)) damaged(r, chunk, "more vertices than it holds");
  std::vector<std::uint8_t> b(static_cast<std::size_t>(count * kVertexSize));
  read_exact(r, chunk, b, chunk.end);
  object.vertices.assign(static_cast<std::size_t>(count), Vertex{});
  for (std::size_t i = 0; i < object.vertices.size(); ++i) {
    const std::uint8_t* p = &b[i * kVertexSize];
    object.vertices[i].position = vector_from_3ds(finite(r, chunk, bytes_read_float(p)),
                                                  finite(r, chunk, bytes_read_float(p + 4)),
                                                  finite(r, chunk, bytes_read_float(p + 8)));
  }
}

void read_face_list(ChunkReader& r, const Chunk& chunk, MeshObject& object) {
  const long count = read_u16(r, chunk);
  if (count > records_left(r, chunk, kFaceSize)) damaged(r, chunk, "more faces than it holds");
  std::vector<std::uint8_t> b(static_cast<std::size_t>(count * kFaceSize));
  read_exact(r, chunk, b, chunk.end);
  object.faces.assign(static_cast<std::size_t>(count), face_create());
  for (std::size_t i = 0; i < object.faces.size(); ++i) {
    const std::uint8_t* p = &b[i * kFaceSize];
    Face& face = object.faces[i];
    for (int k = 0; k < 3; ++k) {
      face.index[static_cast<std::size_t>(k)] = bytes_read_u16(p + 2 * k);
    }
    face.flags = bytes_read_u16(p + 6);
  }
}

void read_face_material(ChunkReader& r, const Chunk& chunk, MeshObject& object) {
  const Name name = read_name(r, chunk);
  const long count = read_u16(r, chunk);
  if (count > records_left(r, chunk, kIndexSize)) damaged(r, chunk, "more faces than it holds");
  std::vector<std::uint8_t> b(static_cast<std::size_t>(count * kIndexSize));
  read_exact(r, chunk, b, chunk.end);
  for (long i = 0; i < count; ++i) {
    const std::size_t face = bytes_read_u16(&b[static_cast<std::size_t>(i * kIndexSize)]);
    if (face >= object.faces.size()) damaged(r, chunk, "a material names a face that is not there");
    object.faces[face].material_name = name;
  }
}

void read_mapping(ChunkReader& r, const Chunk& chunk, MeshObject& object) {
  const long count = read_u16(r, chunk);
  if (count > records_left(r, chunk, kMappingSize)) damaged(r, chunk, "more pairs than it holds");
  // Pairs beyond the vertex list are skipped with the rest of the chunk.
  const std::size_t stored = std::min(static_cast<std::size_t>(count), object.vertices.size());
  std::vector<std::uint8_t> b(stored * kMappingSize);
  read_exact(r, chunk, b, chunk.end);
  for (std::size_t i = 0; i < stored; ++i) {
    object.vertices[i].u =
        low_byte(r, chunk, finite(r, chunk, bytes_read_float(&b[i * kMappingSize])) * 256.0f);
    object.vertices[i].v =
        low_byte(r, chunk, finite(r, chunk, bytes_read_float(&b[i * kMappingSize + 4])) * 256.0f);
  }
  if (stored < static_cast<std::size_t>(count)) seek(r, chunk.end);
}

void read_mesh(ChunkReader& r, const Chunk& mesh, const Name& name) {
  std::unique_ptr<MeshObject> object = object_create();
  chunk_loop(r, mesh.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkVertexList: read_vertex_list(r, c, *object); return true;
      case kChunkFaceList: read_face_list(r, c, *object); return true;
      case kChunkFaceMaterial: read_face_material(r, c, *object); return true;
      case kChunkMappingList: read_mapping(r, c, *object); return true;
      default: return false;
    }
  });
  // Only now are both lists known, whatever order they came in.
  for (const Face& face : object->faces) {
    for (const std::int32_t index : face.index) {
      if (index >= static_cast<std::int32_t>(object->vertices.size())) {
        damaged(r, mesh, "a face names a vertex that is not there");
      }
    }
  }
  object->name = name;
  r.scene.objects.push_back(std::move(object));
}

void read_light(ChunkReader& r, const Chunk& light, const Name& name) {
  const std::array<float, 3> at = read_floats<3>(r, light);
  std::array<std::uint8_t, 3> colour{};
  bool spot = false;
  std::array<float, 5> cone{};  // target x, y, z, hotspot, falloff
  chunk_loop(r, light.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkColourFloat: {
        const std::array<float, 3> fractions = read_floats<3>(r, c);
        for (std::size_t i = 0; i < 3; ++i) colour[i] = low_byte(r, c, fractions[i] * 255.0f);
        return true;
      }
      case kChunkColour24: read_exact(r, c, colour, c.end); return true;
      case kChunkSpotLight:
        cone = read_floats<5>(r, c);
        spot = true;
        return true;
      default: return false;
    }
  });
  const Vec4 p = vector_from_3ds(at[0], at[1], at[2]);
  const std::int32_t x = to_int32(r, light, p.x), y = to_int32(r, light, p.y),
                     z = to_int32(r, light, p.z);
  if (spot) {
    const Vec4 t = vector_from_3ds(cone[0], cone[1], cone[2]);
    scene_add_spot_light(r.scene, name_text(name), x, y, z, to_int32(r, light, t.x),
                         to_int32(r, light, t.y), to_int32(r, light, t.z), colour[0], colour[1],
                         colour[2], cone[3], cone[4]);
  } else {
    scene_add_omni_light(r.scene, name_text(name), x, y, z, colour[0], colour[1], colour[2],
                         kOmniRange);
  }
}

void read_camera(ChunkReader& r, const Chunk& c, const Name& name) {
  // Position, target, bank angle (not used, so anything goes), lens; the chunk's own sub-chunks
  // follow.
  constexpr std::size_t kBank = 6;
  const std::array<float, 8> v = read_any_floats<8>(r, c);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i != kBank) finite(r, c, v[i]);
  }
  float focal = kFocalBase - kFocalLensScale / v[7];
  // Clamped before the conversion so that a lens of 0 (an infinite quotient) stays defined;
  // truncating first and clamping after gives the same integers.
  if (!(focal >= kFocalMin)) focal = kFocalMin;
  if (focal > kFocalMax) focal = kFocalMax;
  const Vec4 p = vector_from_3ds(v[0], v[1], v[2]);
  const Vec4 t = vector_from_3ds(v[3], v[4], v[5]);
  scene_add_camera(r.scene, name_text(name), to_int32(r, c, p.x), to_int32(r, c, p.y),
                   to_int32(r, c, p.z), to_int32(r, c, t.x), to_int32(r, c, t.y),
                   to_int32(r, c, t.z), truncate_to_int32(focal));
}

void read_named_object(ChunkReader& r, const Chunk& object) {
  const Name name = read_name(r, object);
  chunk_loop(r, object.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkTriangleMesh: read_mesh(r, c, name); return true;
      case kChunkLight: read_light(r, c, name); return true;
      case kChunkCamera: read_camera(r, c, name); return true;
      default: return false;
    }
  });
}

ShadingType shading_of_value(std::int16_t value, ShadingType unchanged) {
  switch (value) {
    case kShadingValueFlat: return kShadingLitLights;
    case kShadingValueGouraud: return kShadingHidden;
    case kShadingValuePhong: return kShadingNormalTexture;
    case kShadingValueMetal: return kShadingLitColour;
    default: return unchanged;
  }
}

// The handlers overwrite the shading type one after the other, so the result follows the order
// of the chunks in the block.
void read_material_block(ChunkReader& r, const Chunk& block) {
  bool wire = false;
  chunk_loop(r, block.end, [&](const Chunk& c) {
    if (c.id == kChunkMaterialName) {
      scene_add_material(r.scene, name_text(read_name(r, c)));
      return true;
    }
    switch (c.id) {
      case kChunkDiffuse:
      case kChunkTwoSided:
      case kChunkAdditive:
      case kChunkWire:
      case kChunkShading:
      case kChunkTextureMap: break;
      default: return false;
    }
    if (r.scene.materials.empty()) damaged(r, c, "a material property before any material name");
    Material& m = *r.scene.materials.back();
    switch (c.id) {
      case kChunkDiffuse: {
        std::array<std::uint8_t, kDiffuseSize> b;
        read_exact(r, c, b, c.end);
        m.colour = pixel_rgb(b[kDiffuseColourAt], b[kDiffuseColourAt + 1], b[kDiffuseColourAt + 2]);
        seek(r, c.end);
        break;
      }
      case kChunkTwoSided: m.two_sided = 1; break;
      case kChunkAdditive:
        if (m.shading == kShadingLitColour) m.shading = kShadingAdditive;
        break;
      case kChunkWire:
        wire = true;
        m.shading = kShadingWire;
        break;
      case kChunkShading: {
        const auto value = static_cast<std::int16_t>(read_u16(r, c));
        if (!wire) m.shading = shading_of_value(value, m.shading);
        break;
      }
      case kChunkTextureMap:
        m.shading = kShadingTexture;
        seek(r, c.end);  // the map's file name and parameters are not read
        break;
    }
    return true;
  });
}

void read_editor(ChunkReader& r, const Chunk& editor) {
  chunk_loop(r, editor.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkMeshVersion: read_u32(r, c); return true;
      case kChunkNamedObject: read_named_object(r, c); return true;
      case kChunkMaterialBlock: read_material_block(r, c); return true;
      default: return false;
    }
  });
}

void read_track(ChunkReader& r, const Chunk& c, Track& track) {
  track.flags = read_u16(r, c);
  std::array<std::uint8_t, kTrackSkip> skipped;
  read_exact(r, c, skipped, c.end);
  const std::uint32_t count = read_u32(r, c);
  if (count > static_cast<std::uint32_t>(records_left(r, c, kKeyMinSize))) {
    damaged(r, c, "more keys than it holds");
  }
  track.keys.assign(count, TrackKey{});
  for (TrackKey& key : track.keys) {
    key.frame = static_cast<std::int16_t>(read_u32(r, c) & 0xFFFF);
    key.spline_flags = read_u16(r, c);
    // The parameters the flags announce are read past, numbers or not; the keys of a file all
    // run with zero.
    for (int bit = 0; bit < kSplineParameterBits; ++bit) {
      if (key.spline_flags & (1u << bit)) read_any_floats<1>(r, c);
    }
    const std::array<float, 3> value = read_floats<3>(r, c);
    key.value = vector_from_3ds(value[0], value[1], value[2]);
  }
  track_compute_tangents(track);
}

// A node header selects the record whose tracks the node's track chunks fill: the first object
// (object nodes) or camera (camera and target nodes) of that name, earlier loads included.
Track* node_track(ChunkReader& r, const Chunk& node, const Chunk& header) {
  const Name name = read_name(r, header);
  std::array<std::uint8_t, kNodeHeaderTail> unused;
  read_exact(r, header, unused, header.end);
  if (node.id == kChunkObjectNode) {
    for (const auto& object : r.scene.objects) {
      if (object->name == name) return &object->tracks[kTrackPosition];
    }
  } else {
    for (const auto& camera : r.scene.cameras) {
      if (camera->name == name) {
        return &camera->tracks[node.id == kChunkCameraNode ? kTrackPosition : kTrackTarget];
      }
    }
  }
  damaged(r, header, "a keyframer node names nothing in the scene");
}

void read_node(ChunkReader& r, const Chunk& node) {
  Track* selected = nullptr;
  chunk_loop(r, node.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkNodeHeader: selected = node_track(r, node, c); return true;
      case kChunkPositionTrack:
        if (!selected) damaged(r, c, "a track before its node header");
        read_track(r, c, *selected);
        return true;
      default: return false;
    }
  });
}

void read_keyframer(ChunkReader& r, const Chunk& keyframer) {
  chunk_loop(r, keyframer.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkFrameRange:
        r.scene.frame_range.start = static_cast<std::int32_t>(read_u32(r, c));
        r.scene.frame_range.end = static_cast<std::int32_t>(read_u32(r, c));
        return true;
      case kChunkObjectNode:
      case kChunkCameraNode:
      case kChunkTargetNode: read_node(r, c); return true;
      default: return false;
    }
  });
}

void read_main(ChunkReader& r) {
  const Chunk whole{kChunkMain, r.position, r.end};
  // Fewer bytes than a header: the read of it comes up short.
  if (r.end - r.position < kHeaderSize) refuse(failure_code(kErrorReadFile));
  std::array<std::uint8_t, kHeaderSize> b;
  read_exact(r, whole, b, r.end);
  const std::uint32_t length = bytes_read_u32(&b[2]);
  const Chunk top{bytes_read_u16(b.data()), whole.start, whole.start + static_cast<long>(length)};
  if (top.id != kChunkMain) refuse(failure_code(kErrorNot3ds));
  if (length < kHeaderSize || length > static_cast<std::uint32_t>(r.end - top.start)) {
    damaged(r, whole, "the main chunk's length does not match the file");
  }
  chunk_loop(r, top.end, [&](const Chunk& c) {
    switch (c.id) {
      case kChunkEditor: read_editor(r, c); return true;
      case kChunkKeyframer: read_keyframer(r, c); return true;
      default: return false;
    }
  });
}

// After every load, every object of the scene, earlier loads' included.
void prepare_objects(Scene& scene) {
  for (const auto& object : scene.objects) {
    mesh_link_faces(*object);
    mesh_compute_normals(*object);
    mesh_compute_pivot(*object);
    mesh_build_bounds(*object);
    scene_bind_materials(scene, *object);
  }
}

long stream_size(std::FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) != 0) refuse(failure_code(kErrorSeekFile));
  const long size = std::ftell(stream);
  if (size < 0) refuse(failure_code(kErrorSeekFile));
  return size;
}

void load_member(Scene& scene, const char* member_name, DataLibrary& library) {
  std::FILE* stream = library.stream.get();
  const long start = std::ftell(stream);
  if (start < 0) refuse(failure_code(kErrorReadFile));
  ChunkReader r{stream, scene, member_name, start, start, start};
  // The member's size comes from the library; it may not promise more than the file holds.
  const long file_size = stream_size(stream);
  seek(r, start);
  if (static_cast<unsigned long>(library.member_size) >
      static_cast<unsigned long>(file_size - start)) {
    damaged(r, {kChunkMain, start, start}, "the library member is cut off");
  }
  r.end = start + static_cast<long>(library.member_size);
  read_main(r);
  prepare_objects(scene);
}

void load_file(Scene& scene, const char* path, std::FILE* file) {
  const long size = stream_size(file);
  ChunkReader r{file, scene, path, 0, size, 0};
  seek(r, 0);
  read_main(r);
  prepare_objects(scene);
}

}  // namespace

Failure scene_load_from_library(Scene& scene, const char* member_name, DataLibrary& library) {
  if (Failure failure = library_find(library, member_name)) return failure;
  try {
    load_member(scene, member_name, library);
  } catch (LoadRefused& refused) {
    return std::move(refused.failure);
  }
  return {};
}

Failure scene_load_from_file(Scene& scene, const char* path) {
  const std::unique_ptr<std::FILE, FileClose> file(input_file_open(path));
  if (!file) return failure_open(path, errno);
  try {
    load_file(scene, path, file.get());
  } catch (LoadRefused& refused) {
    return std::move(refused.failure);
  }
  return {};
}
