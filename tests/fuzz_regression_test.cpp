// Every input kept under tests/data/fuzz is replayed through the fuzz target that found it, as a
// plain program: it must run to its end (no crash, no sanitizer report in the sanitizer build,
// no hang), and every kept file must be listed with what it broke.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kInputs = fs::path(DIMSK_SOURCE_DIR) / "tests" / "data" / "fuzz";

struct Kept {
  std::string target, file, what;
};

std::vector<Kept> kept_inputs() {
  std::vector<Kept> kept;
  std::ifstream list(kInputs / "inputs.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Kept k;
    words >> k.target >> k.file;
    if (!k.file.empty() && k.file.back() == ':') k.file.pop_back();
    std::getline(words, k.what);
    kept.push_back(k);
  }
  return kept;
}

TEST(FuzzRegression, EveryKeptInputRunsToItsEnd) {
  const std::vector<Kept> kept = kept_inputs();
  std::set<std::string> listed;
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.target + " " + k.file);
    listed.insert(k.file);
    EXPECT_GT(k.what.size(), 10u) << "says what it broke";
    const fs::path program = fs::path(DIMSK_REPLAY_DIR) / (DIMSK_REPLAY_PREFIX + k.target);
    ASSERT_TRUE(fs::exists(program));
    ASSERT_TRUE(fs::exists(kInputs / k.file));
    const std::string command = "timeout -s KILL 300 '" + program.string() + "' '" +
                                (kInputs / k.file).string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(kInputs)) {
    const std::string name = entry.path().filename().string();
    if (name == "inputs.txt") continue;
    EXPECT_TRUE(listed.count(name)) << name << " is not listed";
  }
}

}  // namespace
