#include "platform/console.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(ConsoleScripted, AfterClosingEscapeKeepsComingBehindTheWaitingKeys) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  console_push_keys(machine->console, "s");
  console_close(machine->console);
  EXPECT_EQ(console_read_key(*machine), 's');
  for (int scene = 0; scene < 9; ++scene) {
    ASSERT_TRUE(console_key_waiting(*machine));
    EXPECT_EQ(console_read_key(*machine), kKeyEscape);
  }
}

}  // namespace
