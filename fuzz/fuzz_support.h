// What the fuzz targets share: a way back from the routes that end the program, and the input as
// a stream or as a file on disk (the library reopens its file by name, so it needs a real one).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/fatal.h"

// Thrown by the exit hook from our own code (fatal_error, the library's exits), never from inside
// libjpeg, and caught by the target: for the fuzzer a clean refusal is an ordinary outcome.
struct FuzzProgramExit {
  int status;
};

// Each target includes this header once, so the one definition lives here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  program_set_exit_hook([](int status) { throw FuzzProgramExit{status}; });
  return 0;
}

struct FuzzFileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FuzzFile = std::unique_ptr<std::FILE, FuzzFileClose>;

// The input as a read-only stream; null for an empty input, which fmemopen cannot take.
inline FuzzFile fuzz_stream(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return nullptr;
  return FuzzFile(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
}

// The head of one library entry: the name, a zero and the size as 32-bit little-endian; the
// member's data follows it.
inline std::string fuzz_library_entry_head(const std::string& name, std::size_t size) {
  std::string head = name;
  head.push_back('\0');
  for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>(size >> shift));
  return head;
}

// The input written to a scratch file of this process, removed again when the input is done
// (libFuzzer may end the process without running exit handlers).
struct FuzzScratchFile {
  std::string path;

  FuzzScratchFile(const std::uint8_t* head, std::size_t head_size, const std::uint8_t* data,
                  std::size_t size) {
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    path = (dir / ("dimsk-fuzz-" + std::to_string(getpid()))).string();
    FuzzFile file(std::fopen(path.c_str(), "wb"));
    if (!file) std::abort();
    if (head_size) std::fwrite(head, 1, head_size, file.get());
    if (size) std::fwrite(data, 1, size, file.get());
  }
  ~FuzzScratchFile() { std::remove(path.c_str()); }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;
};
