/*
 * Hands out the key bytes queued in machine.console, oldest first, and calls display_events so
 * that the window can add keys or close. After closing, queued keys still go first; then escapes
 * alternate with one "nothing waiting" answer, through escape_read.
 */
#include "platform/console.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/display.h"
#include "platform/machine.h"

namespace {
constexpr std::chrono::milliseconds kKeyPoll{10};
}

void console_push_keys(Console& console, std::string_view keys) {
  for (char key : keys) console.keys.push_back(static_cast<std::uint8_t>(key));
}

void console_close(Console& console) { console.closed = true; }

bool console_key_waiting(Machine& machine) {
  display_events(machine);
  Console& console = machine.console;
  if (!console.keys.empty()) return true;
  if (!console.closed) return false;
  if (console.escape_read) {
    console.escape_read = false;
    return false;
  }
  return true;
}

std::uint8_t console_read_key(Machine& machine) {
  Console& console = machine.console;
  // Like the DOS call, wait for a key while a window can deliver one; a headless console has
  // nothing to wait for and answers 0.
  while (console.keys.empty() && !console.closed && machine.window) {
    display_events(machine);
    // Checked again so that a key that has just arrived is returned without the 10 ms sleep.
    if (console.keys.empty() && !console.closed) std::this_thread::sleep_for(kKeyPoll);
  }
  if (console.keys.empty()) {
    if (!console.closed) return 0;
    // This escape never enters the queue; the flag makes the next console_key_waiting answer false
    // once.
    console.escape_read = true;
    return kKeyEscape;
  }
  const std::uint8_t key = console.keys.front();
  console.keys.pop_front();
  return key;
}

void console_write_char(char c) { std::fputc(c, stdout); }
