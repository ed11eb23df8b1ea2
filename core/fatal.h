// The engine's failure exits: the coded error routine of the loaders and the renderer, and the one
// place through which every failure ends the program.
//
// The error rule: a failure is told where its reason is known and decided where the program's
// course is known.
// - An operation or reader whose caller can carry on returns a result that says why it failed
//   (a null, a status value, false with the reason written beside it) and ends nothing.
// - The driver and the tools decide what to print and whether to end, and they end through
//   program_exit, never exit(), so that a host (a test, a fuzz target) can take over.
// - The failures the loaders and the renderer report in the program's own words (a file that is
//   missing or damaged, a face without a material) are printed where they are found and end the
//   program at once, through fatal_error, fatal_error_text, fatal_error_open or the reader's own
//   line and program_exit(1). Those words, their streams and the statuses are what users see.
// - A fixed table that cannot fit what it fills is refused when it is compiled, not when it runs.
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

// fatal_error(kErrorOpenFile) for a file that would not open, with open_failure_explain's line
// (the file, the reason error_number gives, where to run the program) on the error stream
// before the end.
[[noreturn]] void fatal_error_open(const char* file_name, int error_number);

// Ends the program with the given status after a failure. Every failure route calls this rather
// than exit(), so that a host which cannot let the process end (a fuzz target) can take over.
[[noreturn]] void program_exit(int status);

// A host's replacement for ending the process. It must not return; throwing is allowed, as long as
// no C library frame (libjpeg) lies between the throw and the catch. Null restores exit().
using ExitHook = void (*)(int status);
void program_set_exit_hook(ExitHook hook);
