// Files for a test's fixtures, in the test temporary directory, named after the running test so
// that tests run in parallel never share one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

inline std::filesystem::path temp_path(const std::string& leaf) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                              ("dimsk-" + std::to_string(getpid()) + "-" + stem);
  std::filesystem::create_directories(dir);
  return dir / leaf;
}

inline std::filesystem::path write_temp_file(const std::string& leaf,
                                             std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = temp_path(leaf);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The whole of a file, as bytes or as text; empty when it cannot be read.
inline std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
