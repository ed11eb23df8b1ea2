// The engine's failure exits: the coded error routine of the loaders and the renderer, and the one
// place through which every failure ends the program.
#pragma once

// Error codes, grouped by area: 0x1xx file access, 0x2xx scene files, 0x3xx drawing, 0x4xx PCX.
enum FatalCode : int {
  kErrorOpenFile = 257,
  kErrorReadFile = 258,
  kErrorWriteFile = 259,
  kErrorSeekFile = 260,
  kErrorNot3ds = 513,
  kErrorNoMaterial = 769,
  kErrorNotPcx = 1025,
  kErrorBitplanes = 1026,
};

// The message printed for a code ("Unkown error type.\n" for any code without one).
const char* fatal_message(int code);

// Prints "[QUORVEL ENGINE ERROR]:\n" and the code's message to standard output, then ends the
// program with status 1.
[[noreturn]] void fatal_error(int code);

// Like fatal_error, for a failure that has its own text rather than a code; the text is printed
// after the same banner.
[[noreturn]] void fatal_error_text(const char* message);

// Ends the program with the given status after a failure. Every failure route calls this rather
// than exit(), so that a host which cannot let the process end (a fuzz target) can take over.
[[noreturn]] void program_exit(int status);

// A host's replacement for ending the process. It must not return; throwing is allowed, as long as
// no C library frame (libjpeg) lies between the throw and the catch. Null restores exit().
using ExitHook = void (*)(int status);
void program_set_exit_hook(ExitHook hook);
