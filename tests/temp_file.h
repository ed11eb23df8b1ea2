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
#include <system_error>
#include <unistd.h>
#include <vector>

// The folder of a test's files, named after the process too, since ctest runs tests side by side.
inline std::filesystem::path test_temp_dir(const testing::TestInfo& test) {
  std::string stem = std::string(test.test_suite_name()) + "." + test.name();
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  return std::filesystem::path(testing::TempDir()) /
         ("dimsk-" + std::to_string(getpid()) + "-" + stem);
}

// Every test starts with its folder empty, since a process of an earlier run may have had the same
// number and left files there, and a test that passes leaves none behind; a failed test's files
// stay for a look.
class TempDirCleaner : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    std::error_code ignored;
    std::filesystem::remove_all(test_temp_dir(test), ignored);
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    std::error_code ignored;
    if (test.result()->Passed()) std::filesystem::remove_all(test_temp_dir(test), ignored);
  }
};

inline const bool kTempDirCleanerInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TempDirCleaner);
  return true;
}();

inline std::filesystem::path temp_path(const std::string& leaf) {
  const std::filesystem::path dir =
      test_temp_dir(*testing::UnitTest::GetInstance()->current_test_info());
  std::filesystem::create_directories(dir);
  return dir / leaf;
}

inline std::filesystem::path write_temp_file(const std::string& leaf,
                                             std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = temp_path(leaf);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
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
