// Writes 3D Studio (.3ds) files: the chunk tree of triangle meshes with mapping and material
// groups, materials, cameras, omni and spot lights, and the keyframer's animation range with
// position tracks of objects, cameras and camera targets. Positions are in the file's axes (z up).
//
// Two levels: tds_write() turns a whole TdsFile into bytes in the usual chunk order; the chunk
// primitives below it build any tree by hand (a test's damaged or unusual file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/tds_chunks.h"

// Names in a 3DS file are zero-terminated; readers keep 15 bytes of them, so the writer refuses
// longer ones rather than writing a name that would come back cut.
inline constexpr std::size_t kTdsNameMax = 15;

struct TdsPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct TdsColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct TdsFace {
  std::uint16_t a = 0, b = 0, c = 0;  // vertex indices, counter-clockwise seen from outside
  std::uint16_t flags = kAllEdges;    // bits 0, 1, 2: edges c-a, b-c, a-b visible
  static constexpr std::uint16_t kAllEdges = 7;
};

// The faces (indices into the mesh's face list) drawn with one material.
struct TdsMaterialGroup {
  std::string material;
  std::vector<std::uint16_t> faces;
};

struct TdsMesh {
  std::string name;
  std::vector<TdsPoint> vertices;  // at most 65,535
  std::vector<TdsFace> faces;      // at most 65,535
  struct Mapping {
    float u = 0.0f, v = 0.0f;  // 1.0 is one whole texture
  };
  std::vector<Mapping> mapping;  // empty, or one pair per vertex
  std::vector<TdsMaterialGroup> groups;
};

// The 3DS shading values of a material block (its 0xA100 chunk).
enum class TdsShading : std::int16_t { kWire = 0, kFlat = 1, kGouraud = 2, kPhong = 3, kMetal = 4 };

struct TdsMaterial {
  std::string name;
  TdsColour diffuse;
  std::optional<TdsShading> shading;  // no shading chunk when empty
  bool two_sided = false;
  bool additive = false;  // written after the shading chunk, as modellers do
  bool wire = false;
  std::string texture;  // file name of a texture map; no map chunk when empty
};

struct TdsCamera {
  std::string name;
  TdsPoint position;
  TdsPoint target;
  float bank = 0.0f;   // degrees
  float lens = 50.0f;  // millimetres
};

struct TdsSpot {
  TdsPoint target;
  float hotspot = 20.0f, falloff = 40.0f;  // cone angles in degrees
};

struct TdsLight {
  std::string name;
  TdsPoint position;
  TdsColour colour;             // written as fractions, the usual colour chunk
  std::optional<TdsSpot> spot;  // an omni light when empty
};

struct TdsKey {
  std::uint32_t frame = 0;
  TdsPoint value;
};

// One keyframer node: the record it names and its position track. A camera's target node carries
// the camera's name. Readers that build a scene graph from the keyframer want a node for every
// object, camera and light of the file.
struct TdsNode {
  enum class Kind : std::uint16_t {
    kObject = kChunkObjectNode,
    kCamera = kChunkCameraNode,
    kTarget = kChunkTargetNode,
    kOmni = kChunkOmniNode,
    kSpot = kChunkSpotNode,
  };
  Kind kind = Kind::kObject;
  std::string name;
  std::vector<TdsKey> keys;  // the node is written without a track when empty
};

struct TdsFile {
  std::vector<TdsMaterial> materials;
  std::vector<TdsMesh> meshes;
  std::vector<TdsCamera> cameras;
  std::vector<TdsLight> lights;
  // The keyframer block is written when there is a node or a non-zero range.
  std::uint32_t start_frame = 0, end_frame = 0;
  std::vector<TdsNode> nodes;
};

// The file's bytes: main chunk, editor (version, materials, meshes, lights, cameras in that order),
// keyframer. Throws std::invalid_argument for what the format cannot hold: a name longer than 15
// bytes or holding a zero, more than 65,535 vertices or faces, a face or group index out of range,
// mapping that does not match the vertices.
std::vector<std::uint8_t> tds_write(const TdsFile& file);

// --- chunk primitives --------------------------------------------------------------------------

// Opens a chunk: writes its identifier and a length to be patched by tds_chunk_end. Returns the
// chunk's start.
std::size_t tds_chunk_begin(std::vector<std::uint8_t>& out, std::uint16_t id);
// Patches the length of the chunk begun at `start` to cover everything written since.
void tds_chunk_end(std::vector<std::uint8_t>& out, std::size_t start);

void tds_put_u8(std::vector<std::uint8_t>& out, std::uint8_t value);
void tds_put_float(std::vector<std::uint8_t>& out, float value);
void tds_put_point(std::vector<std::uint8_t>& out, TdsPoint point);
// The name's bytes and a zero, unchecked (a test may want an over-long one).
void tds_put_name(std::vector<std::uint8_t>& out, const std::string& name);
