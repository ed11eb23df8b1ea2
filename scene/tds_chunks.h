// The chunk identifiers of 3D Studio (.3ds) files that the reader handles or the asset tool
// writes, with what their payload holds. Every chunk starts with the 16-bit identifier and a
// 32-bit length that counts the 6-byte header too; numbers are little-endian.
#pragma once

#include <cstdint>

enum TdsChunk : std::uint16_t {
  kChunkMain = 0x4D4D,             // main chunk: the whole file
  kChunkFileVersion = 0x0002,      // format version, 32-bit
  kChunkColourFloat = 0x0010,      // red, green, blue as three float fractions
  kChunkColour24 = 0x0011,         // red, green, blue as bytes
  kChunkLinearColour24 = 0x0012,   // the same, gamma corrected
  kChunkPercentInt = 0x0030,       // a 16-bit percentage
  kChunkMasterScale = 0x0100,      // units per file unit, float
  kChunkEditor = 0x3D3D,           // the editor block: materials and named objects
  kChunkMeshVersion = 0x3D3E,      // 32-bit
  kChunkNamedObject = 0x4000,      // name, then one of the three below
  kChunkTriangleMesh = 0x4100,     // a mesh
  kChunkVertexList = 0x4110,       // 16-bit count, then x, y, z floats
  kChunkFaceList = 0x4120,         // 16-bit count, then a, b, c, flags; face-material chunks follow
  kChunkFaceMaterial = 0x4130,     // material name, 16-bit count, face indices
  kChunkMappingList = 0x4140,      // 16-bit count, then u, v floats
  kChunkLocalAxes = 0x4160,        // the mesh matrix, 12 floats
  kChunkLight = 0x4600,            // x, y, z floats, then colour and spot chunks
  kChunkSpotLight = 0x4610,        // target x, y, z, hotspot, falloff
  kChunkCamera = 0x4700,           // position, target, bank, lens: eight floats
  kChunkMaterialBlock = 0xAFFF,    // one material
  kChunkMaterialName = 0xA000,     // name
  kChunkAmbient = 0xA010,          // two colour chunks
  kChunkDiffuse = 0xA020,          // two colour chunks
  kChunkSpecular = 0xA030,         // two colour chunks
  kChunkTwoSided = 0xA081,         // no payload
  kChunkAdditive = 0xA083,         // no payload
  kChunkWire = 0xA085,             // no payload
  kChunkShading = 0xA100,          // signed 16-bit shading value
  kChunkTextureMap = 0xA200,       // percentage and file name chunks
  kChunkMapFileName = 0xA300,      // name
  kChunkKeyframer = 0xB000,        // the keyframer block
  kChunkObjectNode = 0xB002,       // an object's node
  kChunkCameraNode = 0xB003,       // a camera's node
  kChunkTargetNode = 0xB004,       // a camera target's node
  kChunkOmniNode = 0xB005,         // an omni light's node
  kChunkSpotNode = 0xB007,         // a spot light's node
  kChunkFrameRange = 0xB008,       // start and end frame, 32-bit each
  kChunkCurrentFrame = 0xB009,     // 32-bit
  kChunkKeyframerHeader = 0xB00A,  // revision, name, animation length
  kChunkNodeHeader = 0xB010,       // name, two flag words, parent index
  kChunkNodePivot = 0xB013,        // x, y, z floats
  kChunkPositionTrack = 0xB020,    // flags, 8 bytes, key count, keys
  kChunkNodeId = 0xB030,           // 16-bit
};
