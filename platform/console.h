// The console: is a key waiting, read one key without echo, write one character.
// Keys come from the window's keyboard events, or from a scripted list in tests and capture.
#pragma once

#include <cstdint>

bool console_key_waiting();
std::uint8_t console_read_key();  // escape is 27, letters their ASCII bytes
void console_write_char(char c);
