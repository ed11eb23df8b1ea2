// dimsk-assets DIR: writes DIR/auto and DIR/shadow.xm, byte for byte the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dimsk-assets DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "auto", std::ios::binary);
  std::ofstream(dir / "shadow.xm", std::ios::binary);
  return 0;
}
