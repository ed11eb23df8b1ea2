// Every reader that opens a file by name refuses a FIFO, a device or a folder at once, with its
// own failure and one line saying what is there, instead of waiting at the open or reading the
// thing without end. A FIFO nobody writes would block an ordinary open for good, so a run that
// gets past these opens proves they do not wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/jpeg.h"
#include "image/library.h"
#include "image/tga.h"
#include "scene/scene.h"
#include "scene/tds.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

struct Reader {
  const char* name;
  std::function<void(const char*)> read;
  std::string output;  // on standard output, before the line on the error stream
  std::optional<int> status;  // the exit status asked for; empty when the reader returns
};

std::vector<Reader> readers() {
  return {
      {"3DS file",
       [](const char* path) { exit_on_failure(scene_load_from_file(*scene_create(), path)); },
       "[QUORVEL ENGINE ERROR]:\nCould not open file.\n", 1},
      {"data library",
       [](const char* path) {
         DataLibrary library;
         exit_on_failure(library_open(library, path));
       },
       "CANNOT open library : ", 1},
      {"TGA picture",
       [](const char* path) {
         TgaImage image;
         const Failure failure = tga_read(path, image);
         EXPECT_TRUE(failure);
         failure_print(failure);
       },
       "[Error]: Unable to open TGA file.\n", std::nullopt},
      {"JPEG picture",
       [](const char* path) {
         std::vector<std::uint8_t> packed(64);
         const Failure failure = jpeg_read_file(path, packed);
         EXPECT_TRUE(failure);
         failure_print(failure);
       },
       "", std::nullopt},
  };
}

TEST(InputFile, EveryReaderRefusesWhatIsNoRegularFile) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Kind kinds[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
  };
  for (const Kind& kind : kinds) {
    for (const Reader& reader : readers()) {
      const fs::path path = temp_path("input");
      fs::remove_all(path);
      kind.make(path);
      testing::internal::CaptureStderr();
      const ProgramOutcome outcome = run_until_exit([&] { reader.read(path.c_str()); });
      const std::string err = testing::internal::GetCapturedStderr();
      const std::string context = std::string(reader.name) + " that is " + kind.what;
      std::string output = reader.output;
      if (std::string(reader.name) == "data library") output += path.string() + "\n";
      EXPECT_EQ(outcome.output, output) << context;
      EXPECT_EQ(outcome.status, reader.status) << context;
      const std::string line = path.string() + ": " + kind.what + ", not a regular file\n";
      // The JPEG reader's own line goes to the error stream before it.
      const std::string expected_err =
          std::string(reader.name) == "JPEG picture" ? "can't open " + path.string() + "\n" + line
                                                     : line;
      EXPECT_EQ(err, expected_err) << context;
      fs::remove_all(path);
    }
  }
}

}  // namespace
