#include "platform/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"

namespace {

TEST(ConsoleScripted, KeysComeInOrderThenNothingWaits) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  EXPECT_FALSE(console_key_waiting(*machine));
  console_push_keys(machine->console, "s\x1b");
  ASSERT_TRUE(console_key_waiting(*machine));
  EXPECT_EQ(console_read_key(*machine), 's');
  ASSERT_TRUE(console_key_waiting(*machine));
  EXPECT_EQ(console_read_key(*machine), kKeyEscape);
  EXPECT_FALSE(console_key_waiting(*machine));
  EXPECT_EQ(console_read_key(*machine), 0) << "a headless console does not wait";
}

// A frame reads every waiting key; after closing, each frame must get one escape and its loop
// must still end.
TEST(ConsoleScripted, AfterClosingEachFrameGetsOneEscapeBehindTheWaitingKeys) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  console_push_keys(machine->console, "s");
  console_close(machine->console);
  for (int frame = 0; frame < 9; ++frame) {
    std::string read;
    while (console_key_waiting(*machine) && read.size() < 10)
      read.push_back(static_cast<char>(console_read_key(*machine)));
    EXPECT_EQ(read, frame == 0 ? "s\x1b" : "\x1b") << "frame " << frame;
  }
  // Asking twice before reading does not lose the escape.
  EXPECT_TRUE(console_key_waiting(*machine));
  EXPECT_TRUE(console_key_waiting(*machine));
  EXPECT_EQ(console_read_key(*machine), kKeyEscape);
}

}  // namespace
