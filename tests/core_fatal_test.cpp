#include "core/fatal.h"

#include <gtest/gtest.h>

#include "tests/program_exit_capture.h"

namespace {

struct Case {
  int code;
  const char* message;
};

TEST(Fatal, EveryCodeHasItsMessage) {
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

}  // namespace
