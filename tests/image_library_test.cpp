/*
 * Checks lookup by name in a library file: entries laid end to end, each a zero-terminated name, a
 * four-byte size with the low byte first, and the data. The tests build such files with the
 * writer, or byte by byte for cases it refuses, then open them and look members up. library_find
 * starts from the beginning of the file, sets member_size and leaves the stream on the first data
 * byte, so the data must be read before the next lookup. Failures come back as values, and
 * exit_on_failure turns them into a printed line and exit status 1.
 */
#include "image/library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/library_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The member's data, read from where the lookup left the stream.
std::string read_member(DataLibrary& library, const char* name) {
  EXPECT_TRUE(succeeded(library_find(library, name)));
  std::string data(library.member_size, '\0');
  EXPECT_EQ(std::fread(data.data(), 1, data.size(), library.stream.get()), data.size());
  return data;
}

// The lookup opens the file again by its name, so the temporary file has to outlive this function,
// not just the open stream.
DataLibrary open_library(const Bytes& file) {
  DataLibrary library;
  EXPECT_TRUE(succeeded(library_open(library, write_temp_file("auto", file).c_str())));
  return library;
}

TEST(LibraryFind, FindsEveryMemberWrittenByTheWriterInAnyOrderOfLookup) {
  const LibraryMember members[] = {
      {"intro.jpg", bytes_of("first member")},
      {"logo.pcx", Bytes(0x0102, 0xC5)},  // a size with two non-zero bytes: byte order matters
      {"x", bytes_of("z")},
  };
  DataLibrary library = open_library(library_write(members));
  // Last, first, middle, first again: a lookup that went on from the current position would miss
  // the earlier members.
  for (const char* name : {"x", "intro.jpg", "logo.pcx", "intro.jpg"}) {
    SCOPED_TRACE(name);
    const LibraryMember* expected = nullptr;
    for (const LibraryMember& m : members) {
      if (m.name == name) expected = &m;
    }
    EXPECT_EQ(read_member(library, name), std::string(expected->data.begin(), expected->data.end()));
  }
}

TEST(LibraryFind, EdgeCasesOfTheEntryList) {
  Bytes file;
  library_append(file, "empty", {});
  library_append(file, "dup", bytes_of("one"));
  library_append(file, "dup", bytes_of("two"));
  library_append(file, "Logo.pcx", bytes_of("upper"));
  // A name longer than the 255-byte field wraps inside the lookup's buffer; the entries after it
  // must still be found.
  const std::string long_name(300, 'n');
  file.insert(file.end(), long_name.begin(), long_name.end());
  // The rest of the long entry by hand, as library_append refuses such a name: the terminating
  // zero, the size 3 and three data bytes.
  file.insert(file.end(), {0, 3, 0, 0, 0, 'l', 'o', 'n'});
  library_append(file, "after", bytes_of("tail"));
  DataLibrary library = open_library(file);

  // A member of size 0 leaves the stream on the next entry's name.
  EXPECT_TRUE(succeeded(library_find(library, "empty")));
  EXPECT_EQ(library.member_size, 0u);
  EXPECT_EQ(std::fgetc(library.stream.get()), 'd');
  EXPECT_EQ(read_member(library, "dup"), "one");  // every lookup starts again at offset 0
  EXPECT_EQ(read_member(library, "after"), "tail");

  // The stored name is "Logo.pcx", so a lookup that ignored case would succeed here.
  const ProgramOutcome wrong_case =
      run_until_exit([&] { exit_on_failure(library_find(library, "logo.pcx")); });
  EXPECT_EQ(wrong_case.status, 1);
  EXPECT_EQ(wrong_case.output, "oh no!\nno member named \"logo.pcx\" in the library\n");
}

TEST(LibraryFind, SkipsTheDataOfALargeMember) {
  // 3 GiB: more than a signed 32-bit size can hold. The file is sparse, so it costs no disk.
  const std::uint32_t huge = 0xC0000000u;
  const std::filesystem::path path = temp_path("auto");
  {
    std::ofstream out(path, std::ios::binary);
    const char entry[] = {'b', 'i', 'g', 0, 0, 0, 0, static_cast<char>(0xC0)};
    out.write(entry, sizeof entry);
    // The next entry starts at 8 + 3221225472 = 3221225480. Read as a signed 32-bit number the
    // size would be -1073741824, and a skip by it would go backwards.
    out.seekp(static_cast<std::streamoff>(sizeof entry) + huge);
    const char next[] = {'s', 'm', 'a', 'l', 'l', 0, 2, 0, 0, 0, 'o', 'k'};
    out.write(next, sizeof next);
    if (!out) GTEST_SKIP() << "cannot create a sparse 3 GiB file here";
  }
  DataLibrary library;
  EXPECT_TRUE(succeeded(library_open(library, path.c_str())));
  EXPECT_EQ(read_member(library, "small"), "ok");
  EXPECT_TRUE(succeeded(library_find(library, "big")));
  EXPECT_EQ(library.member_size, huge);
  std::filesystem::remove(path);
}

TEST(LibraryFind, AMissingMemberEndsTheProgramNamingIt) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // Each file runs out before a complete entry named "want" is found. In the last one the skip of
  // 9 bytes goes past the single data byte, and that too must end as a missing member, not as a
  // read error.
  const Case cases[] = {
      {"empty library", {}},
      {"name cut by the end of the file", bytes_of("want")},
      {"size cut by the end of the file", {'w', 'a', 'n', 't', 0, 1, 0}},
      {"only other members", library_write(std::vector<LibraryMember>{{"other", bytes_of("1")}})},
      {"data shorter than its size", {'o', 0, 9, 0, 0, 0, 'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataLibrary library = open_library(c.file);
    const ProgramOutcome outcome =
        run_until_exit([&] { exit_on_failure(library_find(library, "want")); });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "oh no!\nno member named \"want\" in the library\n");
  }
}

TEST(LibraryOpen, AFileThatCannotBeOpenedEndsTheProgram) {
  const std::string name = temp_path("missing").string();
  DataLibrary library;
  // The reason: the name and the errno of the failed open, told on the error stream after the line.
  const Failure failure = library_open(library, name.c_str());
  EXPECT_EQ(failure.route, FailureRoute::kOutput);
  EXPECT_EQ(failure.file, FailureFile::kReason);
  EXPECT_EQ(failure.file_name, name);
  EXPECT_EQ(failure.error_number, ENOENT);
  EXPECT_EQ(library.stream, nullptr);
  const ProgramOutcome at_open =
      run_until_exit([&] { exit_on_failure(library_open(library, name.c_str())); });
  EXPECT_EQ(at_open.status, 1);
  EXPECT_EQ(at_open.output, "CANNOT open library : " + name + "\n");

  // The same when the file disappears between two lookups.
  DataLibrary opened = open_library(library_write(std::vector<LibraryMember>{{"a", {}}}));
  // On POSIX systems an open stream outlives the removal of its name, so the failure shows that
  // the lookup opens the file anew.
  std::filesystem::remove(opened.file_name);
  const ProgramOutcome at_reopen =
      run_until_exit([&] { exit_on_failure(library_find(opened, "a")); });
  EXPECT_EQ(at_reopen.status, 1);
  EXPECT_EQ(at_reopen.output, "CANNOT open library : " + opened.file_name + "\n");
}

TEST(LibraryWriter, RefusesWhatTheFormatCannotHold) {
  Bytes file;
  EXPECT_THROW(library_append(file, "", {}), std::invalid_argument);
  EXPECT_THROW(library_append(file, std::string(256, 'a'), {}), std::invalid_argument);
  // The length is given because a string built from the literal alone would stop at the zero,
  // which in the file would end the name early.
  EXPECT_THROW(library_append(file, std::string("a\0b", 3), {}), std::invalid_argument);
  // Refusals must come before anything is appended, or the library would be left with part of an
  // entry.
  EXPECT_TRUE(file.empty());
  library_append(file, std::string(255, 'a'), bytes_of("q"));
  EXPECT_EQ(file.size(), 255u + 1 + 4 + 1);
}

}  // namespace
