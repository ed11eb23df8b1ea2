// dimsk-assets DIR: writes DIR/auto and DIR/shadow.xm, byte for byte the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "tools/assets/artwork.h"
#include "tools/assets/module.h"

namespace {

bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "dimsk-assets: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dimsk-assets DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "dimsk-assets: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  // The painters and writers throw when a font is missing or a picture cannot be encoded.
  try {
    if (!write_file(dir / "shadow.xm", module_build())) return 1;
    if (!write_file(dir / "auto", library_build())) return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dimsk-assets: %s\n", failure.what());
    return 1;
  }
  return 0;
}
