/*
 * Runs argument lists through demo_options_parse and checks the verdict, the fields it fills in
 * and, for a refused command line, the wording of the message. The parse helper puts a program
 * name in front, so each test lists only what follows it. Separate tests cover the defaults, the
 * accepted options and a table of mistakes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"

namespace {

// Takes the list by value because the program name is inserted into it; the count passed on
// includes that name, as argc does.
OptionsVerdict parse(std::vector<const char*> args, DemoOptions& options, std::string& message) {
  args.insert(args.begin(), "dimsk");
  return demo_options_parse(static_cast<int>(args.size()), args.data(), options, message);
}

TEST(DemoOptions, NoArgumentsPlayEverythingAsBefore) {
  DemoOptions options;
  std::string message;
  EXPECT_EQ(parse({}, options, message), OptionsVerdict::kRun);
  EXPECT_EQ(options.scene, 0);
  // The defaults lie outside what the options accept: a start below zero, scene 0, scale 0 and 0
  // frames per second are all refused when given, so an unset field can't be mistaken for a chosen
  // value.
  EXPECT_EQ(options.start_ms, -1);
  EXPECT_FALSE(options.window.fullscreen);
  EXPECT_EQ(options.window.scale, 0);
  EXPECT_EQ(options.max_fps, 0);
  EXPECT_FALSE(options.mute);
  EXPECT_TRUE(options.device.empty());
}

TEST(DemoOptions, EachOptionSetsItsField) {
  DemoOptions options;
  std::string message;
  ASSERT_EQ(parse({"--scene", "6", "--fullscreen", "--scale", "3", "--max-fps", "60", "--mute"},
                  options, message),
            OptionsVerdict::kRun)
      << message;
  EXPECT_EQ(options.scene, 6);
  EXPECT_TRUE(options.window.fullscreen);
  EXPECT_EQ(options.window.scale, 3);
  EXPECT_EQ(options.max_fps, 60);
  EXPECT_TRUE(options.mute);

  DemoOptions other;
  ASSERT_EQ(parse({"--start", "95.25", "--scale", "fit", "--device", "USB Audio"}, other, message),
            OptionsVerdict::kRun)
      << message;
  // Seconds with a fraction become whole milliseconds: 95.25 * 1000 = 95250.
  EXPECT_EQ(other.start_ms, 95'250);
  EXPECT_EQ(other.window.scale, kScaleFit);
  EXPECT_EQ(other.device, "USB Audio");

  EXPECT_EQ(parse({"--scene", "2", "--help"}, other, message), OptionsVerdict::kHelp);
  EXPECT_EQ(parse({"--version"}, other, message), OptionsVerdict::kVersion);
}

TEST(DemoOptions, MistakesAreNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* said;
  };
  // Each entry's text is only a fragment that the message must contain, so the rest of the wording
  // may change freely.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus", "3"}, "unknown option --bogus"},
      {{"-s"}, "unknown option -s"},
      {{"--scene"}, "missing value after --scene"},
      {{"--scene", "0"}, "--scene wants 1 to 9"},
      {{"--scene", "10"}, "--scene wants 1 to 9"},
      {{"--scene", "6x"}, "--scene wants 1 to 9"},
      {{"--start", "-3"}, "--start wants"},
      {{"--start", "1e9"}, "--start wants"},
      {{"--start", "nan"}, "--start wants"},
      {{"--scale", "0"}, "--scale wants"},
      {{"--scale", "2.5"}, "--scale wants"},
      {{"--max-fps", "0"}, "--max-fps wants 1 to 1000"},
      {{"--device", ""}, "--device wants"},
      {{"--scene", "3", "--start", "20"}, "not both"},
      {{"--mute", "--device", "x"}, "not both"},
  };
  for (const Case& c : cases) {
    DemoOptions options;
    std::string message;
    EXPECT_EQ(parse(c.args, options, message), OptionsVerdict::kError) << c.said;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(message.rfind("dimsk: ", 0), 0u) << message;
    EXPECT_EQ(message.back(), '\n');
  }
}

}  // namespace
