// The console: is a key waiting, read one key without echo, write one character.
// Keys come from the window's keyboard events, or from a scripted list in tests and capture.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

struct Machine;

inline constexpr std::uint8_t kKeyEscape = 27;

struct Console {
  std::deque<std::uint8_t> keys;  // waiting keys, oldest first
  // Set when the window was closed: from then on an escape is waiting at every frame, so every
  // remaining scene ends at once and the program shuts down in order. A frame reads all waiting
  // keys, so once an escape has been read the next question answers "nothing waiting" and arms
  // the next escape: a loop that drains the keys ends, and the next frame gets its escape.
  bool closed = false;
  bool escape_read = false;
};

// Appends keys to the waiting ones (a script, or the capture tool's schedule).
void console_push_keys(Console& console, std::string_view keys);
// Behaves as though the window had been closed.
void console_close(Console& console);

bool console_key_waiting(Machine& machine);
std::uint8_t console_read_key(Machine& machine);  // escape is 27, letters their ASCII bytes
void console_write_char(char c);                  // straight to standard output, unbuffered order
