#include "ims/setup_screen.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/stop_signal.h"

namespace {

constexpr char kBanner[] = "Indoor Music System v0.6";
constexpr int kEscapeSequenceWaitMs = 40;
constexpr int kEntriesPickedByDigit = 9;

// Restores the terminal's settings however the screen ends.
struct RawTerminal {
  termios saved{};
  bool active = false;
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // Signals off too: Ctrl-C arrives as a key and quits through the destructor below, rather
    // than ending the process with the terminal left raw.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (active) stop_signal_keep_terminal(&saved);
  }
  ~RawTerminal() {
    if (!active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    stop_signal_keep_terminal(nullptr);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

// A signal ends the program from here (the terminal put back), within a poll period: the wait for
// a key is where the screen spends its time.
constexpr int kSignalPollMs = 100;

int read_byte_within(int timeout_ms) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  for (int waited = 0;; waited += kSignalPollMs) {
    if (stop_signal_pending()) stop_signal_exit();
    const int wait = timeout_ms < 0 ? kSignalPollMs : std::min(kSignalPollMs, timeout_ms - waited);
    const int ready = poll(&fd, 1, wait);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return -1;
    if (timeout_ms >= 0 && waited + wait >= timeout_ms) return -1;
  }
  unsigned char c = 0;
  return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// One key, with "ESC [ A" / "ESC [ B" (and the "ESC O" forms) turned into up and down. A lone
// escape is the quit key. -1 when input has ended.
int read_key() {
  const int c = read_byte_within(-1);
  if (c != kSetupKeyEscape) return c == '\r' ? kSetupKeyEnter : c;
  const int second = read_byte_within(kEscapeSequenceWaitMs);
  if (second != '[' && second != 'O') return kSetupKeyEscape;
  const int third = read_byte_within(kEscapeSequenceWaitMs);
  if (third == 'A') return kSetupKeyUp;
  if (third == 'B') return kSetupKeyDown;
  return 0;  // another sequence: ignored
}

}  // namespace

SetupScreen setup_screen_create(bool sdl_audio, const std::vector<std::string>& sdl_outputs) {
  SetupScreen screen;
  if (sdl_audio) {
    screen.entries.push_back({"Default sound output", MusicDevice::kSdlAudio, -1});
    for (std::size_t i = 0; i < sdl_outputs.size(); ++i)
      screen.entries.push_back({sdl_outputs[i], MusicDevice::kSdlAudio, static_cast<int>(i)});
  }
  screen.entries.push_back({"No sound", MusicDevice::kNoSound, -1});
  return screen;
}

SetupAction setup_screen_key(SetupScreen& screen, int key) {
  const int count = static_cast<int>(screen.entries.size());
  switch (key) {
    case kSetupKeyEnter:
      return SetupAction::kStart;
    case kSetupKeyEscape:
    case kSetupKeyInterrupt:
    case kSetupKeyEndOfInput:
    case 'q':
    case 'Q':
      return SetupAction::kQuit;
    case kSetupKeyUp:
      if (screen.selected > 0) --screen.selected;
      return SetupAction::kNone;
    case kSetupKeyDown:
      if (screen.selected + 1 < count) ++screen.selected;
      return SetupAction::kNone;
    default:
      if (key >= '1' && key < '1' + kEntriesPickedByDigit && key - '1' < count)
        screen.selected = key - '1';
      return SetupAction::kNone;
  }
}

std::string setup_screen_text(const SetupScreen& screen) {
  std::string text = std::string(kBanner) + "\n\nSound device:\n";
  for (std::size_t i = 0; i < screen.entries.size(); ++i) {
    const bool chosen = static_cast<int>(i) == screen.selected;
    text += chosen ? " > " : "   ";
    if (i < kEntriesPickedByDigit) {
      text += static_cast<char>('1' + i);
      text += ". ";
    } else {
      text += "   ";
    }
    text += screen.entries[i].label + "\n";
  }
  text += "\nUp/Down or 1-9: choose   Enter: start   Esc or Q: quit\n";
  return text;
}

SetupAction setup_screen_ask(SetupScreen& screen) {
  RawTerminal terminal;
  if (!terminal.active) return SetupAction::kQuit;
  // Drawn below what the terminal already shows, and redrawn in place: the lines printed before
  // the kit started stay visible.
  int drawn_lines = 0;
  for (;;) {
    if (drawn_lines > 0) std::printf("\x1b[%dA\x1b[J", drawn_lines);
    const std::string text = setup_screen_text(screen);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    drawn_lines = 0;
    for (char c : text) drawn_lines += c == '\n';
    const int key = read_key();
    // A terminal that hangs up ends the input and sends its signal; the signal is what counts.
    if (key < 0 && stop_signal_pending()) stop_signal_exit();
    if (key < 0) return SetupAction::kQuit;
    const SetupAction action = setup_screen_key(screen, key);
    if (action != SetupAction::kNone) return action;
  }
}
