/*
 * Checks how a failure becomes printed text and an end of the program: the message for each code,
 * the stream each route writes to, and when the caller may carry on. Calls that may exit run
 * inside run_until_exit, whose outcome holds the standard output and a status that stays empty if
 * the callable returned. The error stream is captured separately, so words sent to the wrong
 * stream fail a comparison.
 */
#include "core/fatal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"

namespace {

struct Case {
  int code;
  const char* message;
};

TEST(Fatal, EveryCodeHasItsMessage) {
  // The last two rows have no message of their own: 0, and 1027, one past the highest listed code,
  // both get the fallback text. The comparison is exact, spelling and newline included.
  const Case cases[] = {
      {257, "Could not open file.\n"},
      {258, "Could not read from file.\n"},
      {259, "Could not write to file.\n"},
      {260, "Could not seek in file.\n"},
      {513, "This doesn't seems to be a .3ds file.\n"},
      {769, "A 3d object doesn't seem to have a material.\n"},
      {1025, "This is not a pcx file.\n"},
      {1026, "Error amount of bitplanes.\n"},
      {0, "Unkown error type.\n"},
      {1027, "Unkown error type.\n"},
  };
  for (const Case& c : cases) EXPECT_STREQ(fatal_message(c.code), c.message) << c.code;
}

TEST(Fatal, EndsWithStatusOneAfterTheBannerAndMessage) {
  const ProgramOutcome outcome = run_until_exit([] { fatal_error(kErrorNotPcx); });
  EXPECT_EQ(outcome.output, "[QUORVEL ENGINE ERROR]:\nThis is not a pcx file.\n");
  EXPECT_EQ(outcome.status, 1);
}

// Every route a failure can take, as failure_exit prints it: the words on their stream, then what
// is said about the file, then the end with status 1.
TEST(Failure, EachRoutePrintsItsWordsWhereTheyBelongAndEndsWithStatusOne) {
  const std::string missing = temp_path("missing.bin").string();
  const std::filesystem::path folder = temp_path("a-folder");
  std::filesystem::create_directories(folder);
  struct Route {
    const char* what;
    Failure failure;
    std::string out;
    std::string err_start;  // the error stream's text begins with this (the rest names the folder)
  };
  // The folder row passes EINVAL yet expects "a folder, not a regular file": with kKind the line
  // tells what stands at the path, not the error number's text. That is why the folder is really
  // created above.
  const Route routes[] = {
      {"a code", failure_code(kErrorBitplanes),
       "[QUORVEL ENGINE ERROR]:\nError amount of bitplanes.\n", ""},
      {"own words", failure_text("PCX picture too large.\n"),
       "[QUORVEL ENGINE ERROR]:\nPCX picture too large.\n", ""},
      {"a line of its own", failure_line(FailureRoute::kOutput, "oh no!\n"), "oh no!\n", ""},
      {"a line on the error stream", failure_line(FailureRoute::kError, "can't open x\n"), "",
       "can't open x\n"},
      {"a file that would not open", failure_open(missing.c_str(), ENOENT),
       "[QUORVEL ENGINE ERROR]:\nCould not open file.\n",
       missing + ": No such file or directory in "},
      {"a folder in a file's place",
       failure_explained(failure_line(FailureRoute::kError, "can't open F\n"), FailureFile::kKind,
                         folder.c_str(), EINVAL),
       "", "can't open F\n" + folder.string() + ": a folder, not a regular file\n"},
  };
  for (const Route& c : routes) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.failure);
    // GoogleTest allows one stderr capture at a time, so each round must collect its text before
    // the next begins.
    testing::internal::CaptureStderr();
    const ProgramOutcome outcome = run_until_exit([&] { exit_on_failure(c.failure); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, c.out);
    EXPECT_EQ(err.substr(0, c.err_start.size()), c.err_start) << err;
    // An empty prefix matches any text, so routes that should leave the error stream silent need
    // this full comparison.
    if (c.err_start.empty()) {
      EXPECT_EQ(err, "");
    }
  }
  EXPECT_EQ(failure_code(kErrorNot3ds).code, kErrorNot3ds);
}

TEST(Failure, OnlyAUsableFailureLetsTheWorkGoOn) {
  const ProgramOutcome success = run_until_exit([] {
    exit_on_failure({});
    tell_or_exit_on_failure({});
  });
  EXPECT_EQ(success.status, std::nullopt);
  EXPECT_EQ(success.output, "");

  // The same failure goes through both functions: usable lets tell_or_exit_on_failure print and
  // return, while exit_on_failure still ends with status 1.
  Failure cut_off = failure_line(FailureRoute::kOutput, "Premature end\n");
  cut_off.usable = true;
  const ProgramOutcome told = run_until_exit([&] { tell_or_exit_on_failure(cut_off); });
  EXPECT_EQ(told.status, std::nullopt) << "a usable failure is told and the work goes on";
  EXPECT_EQ(told.output, "Premature end\n");
  EXPECT_EQ(run_until_exit([&] { exit_on_failure(cut_off); }).status, 1);

  const ProgramOutcome ended =
      run_until_exit([] { tell_or_exit_on_failure(failure_code(kErrorNotPcx)); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.output, "[QUORVEL ENGINE ERROR]:\nThis is not a pcx file.\n");
}

}  // namespace
