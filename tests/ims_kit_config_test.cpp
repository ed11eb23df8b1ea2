/*
 * Checks how the music kit is configured: the defaults, the settings music_init turns down, its
 * behaviour with no terminal or no sound output, and the set-up screen. The kit is reached through
 * free functions without a handle, so the tests that open it end with music_close. Those tests
 * start from music_config_defaults, alter a field or the environment, and read music_init's
 * result, where 0 is a refusal. The set-up screen tests need neither terminal nor device: they
 * build a SetupScreen value, then read its text or feed it key codes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ims/ims.h"
#include "ims/setup_screen.h"

namespace {

// Standard input from /dev/null while it lives, as in a pipeline: no question may be asked (the
// test would hang), the default device is taken.
class InputFromNowhere {
 public:
  // Members are initialised in declaration order, so the real input is duplicated into saved_
  // before dup2 replaces descriptor 0 below.
  InputFromNowhere() : saved_(dup(STDIN_FILENO)), null_(open("/dev/null", O_RDONLY)) {
    redirected_ = saved_ >= 0 && null_ >= 0 && dup2(null_, STDIN_FILENO) == STDIN_FILENO;
  }
  ~InputFromNowhere() {
    // Restoring comes before closing, because saved_ is what still refers to the original input.
    // After a failed redirect descriptor 0 was never replaced and is left alone.
    if (redirected_) dup2(saved_, STDIN_FILENO);
    if (saved_ >= 0) close(saved_);
    if (null_ >= 0) close(null_);
  }
  // A copy would restore the input and close both descriptors a second time.
  InputFromNowhere(const InputFromNowhere&) = delete;
  InputFromNowhere& operator=(const InputFromNowhere&) = delete;
  bool ready() const { return redirected_; }

 private:
  int saved_;
  int null_;
  bool redirected_ = false;
};

TEST(ImsKitConfig, DefaultsAreTheOnesTheDriverKeeps) {
  MusicConfig config;
  config.reverb = true;  // whatever was there before is replaced
  config.device = MusicDevice::kOffline;
  music_config_defaults(config);
  EXPECT_EQ(config.mixing_rate, 44'100);
  EXPECT_EQ(config.bits, 16);
  EXPECT_TRUE(config.stereo);
  EXPECT_TRUE(config.interpolation);
  EXPECT_EQ(config.amplification, 100);
  EXPECT_EQ(config.panning, 100);
  EXPECT_FALSE(config.reverb);
  EXPECT_FALSE(config.chorus);
  EXPECT_FALSE(config.surround);
  EXPECT_EQ(config.buffer_setting, 8192);
  EXPECT_TRUE(config.setup_screen);
  EXPECT_EQ(config.device, MusicDevice::kDefault);
}

TEST(ImsKitConfig, InitRefusesWhatTheKitCannotPlay) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to a plain function pointer.
    void (*change)(MusicConfig&);
  };
  const Case cases[] = {
      {"8-bit", [](MusicConfig& c) { c.bits = 8; }},
      {"mono", [](MusicConfig& c) { c.stereo = false; }},
      {"reverb", [](MusicConfig& c) { c.reverb = true; }},
      {"chorus", [](MusicConfig& c) { c.chorus = true; }},
      {"surround", [](MusicConfig& c) { c.surround = true; }},
      {"rate above libxmp's", [](MusicConfig& c) { c.mixing_rate = 96'000; }},
      {"rate below libxmp's", [](MusicConfig& c) { c.mixing_rate = 1'000; }},
      {"panning over 100", [](MusicConfig& c) { c.panning = 101; }},
      {"amplification other than 100", [](MusicConfig& c) { c.amplification = 200; }},
  };
  for (const Case& c : cases) {
    MusicConfig config;
    music_config_defaults(config);
    config.device = MusicDevice::kOffline;
    // The unchanged settings must be accepted first, so the refusal that follows can only come
    // from the one field that was changed.
    ASSERT_NE(music_init(config), 0);
    c.change(config);
    EXPECT_EQ(music_init(config), 0) << c.what;
  }
  music_close();
}

TEST(ImsKitConfig, WithoutATerminalTheSetUpScreenIsSkipped) {
  // No sound card here: SDL's dummy output stands in.
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  // Must be in place before music_init, since the defaults leave setup_screen on.
  const InputFromNowhere input;
  ASSERT_TRUE(input.ready());
  MusicConfig config;
  music_config_defaults(config);
  const int ready = music_init(config);
  EXPECT_NE(ready, 0);
  music_close();
}

// The default device without an output goes on silently and hands back why, for the caller to
// tell; a device that opens leaves nothing to tell.
TEST(ImsKitConfig, DefaultDeviceWithoutAnOutputPlaysSilentlyAndSaysWhy) {
  const InputFromNowhere input;
  ASSERT_TRUE(input.ready());
  MusicConfig config;
  music_config_defaults(config);
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "nonesuch", 1), 0);
  const int silent = music_init(config);
  // Copied before the second music_init, whose own outcome replaces the notice.
  const std::string notice = music_notice();
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  const int heard = music_init(config);
  const std::string heard_notice = music_notice();
  music_close();
  EXPECT_NE(silent, 0);
  EXPECT_EQ(notice, "no sound output");
  EXPECT_NE(heard, 0);
  EXPECT_EQ(heard_notice, "");
}

TEST(ImsKitSetupScreen, ListsTheDevicesUnderTheBanner) {
  const SetupScreen without_sdl = setup_screen_create(false, {});
  ASSERT_EQ(without_sdl.entries.size(), 1u);
  EXPECT_EQ(without_sdl.entries[0].device, MusicDevice::kNoSound);
  // Two named outputs give four entries: the default, Speakers, Headphones and no sound.
  // Headphones is entry 2 but sdl_output 1, its index in the list passed in.
  const SetupScreen screen = setup_screen_create(true, {"Speakers", "Headphones"});
  ASSERT_EQ(screen.entries.size(), 4u);
  EXPECT_EQ(screen.entries[1].device, MusicDevice::kSdlAudio);
  EXPECT_EQ(screen.entries[2].sdl_output, 1);
  EXPECT_EQ(screen.entries[3].device, MusicDevice::kNoSound);
  const std::string text = setup_screen_text(screen);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // check.
  EXPECT_EQ(text.rfind("Indoor Music System v0.6", 0), 0u) << text;
  EXPECT_NE(text.find(" > 1. Default sound output"), std::string::npos) << text;
  EXPECT_NE(text.find("   3. Headphones"), std::string::npos) << text;
  EXPECT_NE(text.find("   4. No sound"), std::string::npos) << text;
}

TEST(ImsKitSetupScreen, KeysMoveTheSelectionStartOrQuit) {
  struct Case {
    std::vector<int> keys;
    SetupAction last;
    int selected;
  };
  // One named output makes three entries, selected as 0 to 2. Four downs therefore stop at 2
  // instead of wrapping, '3' picks index 2 and the up after it gives 1, and '9' names no entry and
  // changes nothing.
  const Case cases[] = {
      {{kSetupKeyEnter}, SetupAction::kStart, 0},
      {{kSetupKeyDown, kSetupKeyDown, kSetupKeyEnter}, SetupAction::kStart, 2},
      {{kSetupKeyDown, kSetupKeyDown, kSetupKeyDown, kSetupKeyDown}, SetupAction::kNone, 2},
      {{kSetupKeyUp}, SetupAction::kNone, 0},
      {{'3', kSetupKeyUp}, SetupAction::kNone, 1},
      {{'9'}, SetupAction::kNone, 0},
      {{kSetupKeyEscape}, SetupAction::kQuit, 0},
      {{kSetupKeyDown, 'q'}, SetupAction::kQuit, 1},
      {{kSetupKeyInterrupt}, SetupAction::kQuit, 0},
      {{kSetupKeyEndOfInput}, SetupAction::kQuit, 0},
  };
  for (const Case& c : cases) {
    SetupScreen screen = setup_screen_create(true, {"Speakers"});
    SetupAction action = SetupAction::kNone;
    // Only the last key's action is kept, while the selection builds up over the whole sequence.
    for (int key : c.keys) action = setup_screen_key(screen, key);
    EXPECT_EQ(action, c.last) << c.keys.size() << " keys";
    EXPECT_EQ(screen.selected, c.selected) << c.keys.size() << " keys";
  }
}

}  // namespace
