// The engine's failures: the one record a failed reader or operation hands back, the routines
// that print it, and the one place through which every failure ends the program.
//
// The error rule:
// - A reader or an operation prints nothing about a failure and ends nothing. It returns a
//   Failure that says why, in the words the program prints for it: a code of the error routine,
//   a text after the same banner, or a line of its own on standard output or the error stream,
//   with the file that would not open where that is told too. A default Failure is a success; one
//   marked usable leaves a result that can still be used (a picture cut off by a decoding error).
// - The driver and the tools decide. They print a Failure with failure_print, or print it and end
//   with failure_exit; exit_on_failure goes on only after a success, tell_or_exit_on_failure also
//   after a usable failure. Their own failures end through fatal_error and fatal_error_text.
//   Every end goes through program_exit, never exit(), so that a host (a test, a fuzz target) can
//   take over.
// - The words, their stream and the exit status (1) come with the Failure, so whoever prints it
//   prints what users have always seen.
// - What an operation gave up and went on without is handed back the same way, for the caller to
//   tell (the music kit's music_notice, said as "...; playing silently"). libjpeg's own warnings
//   are the one exception: its standard error manager prints them as it meets them.
// - A fixed table that cannot fit what it fills is refused when it is compiled, not when it runs.
#pragma once

#include <string>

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

// Where a failure's words go.
enum class FailureRoute {
  kNone,    // no failure
  kEngine,  // standard output after "[QUORVEL ENGINE ERROR]:\n": the error routine's route
  kOutput,  // standard output, as they are
  kError,   // the error stream, as they are
};

// What is said about the file that would not open, on the error stream after the words.
enum class FailureFile {
  kNone,
  kReason,  // open_failure_explain: its kind, or the reason and where to run the program
  kKind,    // input_file_explain_kind: only what it is when it is no regular file
};

// Why a reader or an operation failed. Returned, never thrown; the default one is a success.
struct [[nodiscard]] Failure {
  FailureRoute route = FailureRoute::kNone;
  int code = 0;           // the FatalCode whose message the words are; 0 for words of their own
  std::string words;      // printed as they are, line ends included
  FailureFile file = FailureFile::kNone;
  std::string file_name;  // the file that would not open, when `file` says something about it
  int error_number = 0;   // errno of that open (kReason)
  // What the operation did before it failed stands and can be used: a JPEG picture cut off by a
  // decoding error keeps the rows decoded before it.
  bool usable = false;

  explicit operator bool() const { return route != FailureRoute::kNone; }
};

// The error routine's failure for a code: its message after the banner.
Failure failure_code(int code);
// A failure with words of its own after the banner.
Failure failure_text(std::string words);
// kErrorOpenFile for a file that would not open, explained with its reason.
Failure failure_open(const char* file_name, int error_number);
// Words of a reader's own on standard output (kOutput) or the error stream (kError), without the
// banner.
Failure failure_line(FailureRoute route, std::string words);
// The same failure, with the file that would not open explained after the words.
Failure failure_explained(Failure failure, FailureFile file, const char* file_name,
                          int error_number);

// The message printed for a code ("Unkown error type.\n" for any code without one).
const char* fatal_message(int code);

// Prints the failure: its words on their route, then what is said about its file. Nothing for a
// success.
void failure_print(const Failure& failure);

// Prints the failure and ends the program with status 1.
[[noreturn]] void failure_exit(const Failure& failure);

// Returns after a success; ends the program as failure_exit after a failure.
void exit_on_failure(const Failure& failure);

// Prints a usable failure and returns, so that the work goes on with what was done; ends the
// program as failure_exit after any other failure; returns after a success.
void tell_or_exit_on_failure(const Failure& failure);

// failure_exit(failure_code(code)).
[[noreturn]] void fatal_error(int code);

// failure_exit(failure_text(message)): for a failure that has its own text rather than a code.
[[noreturn]] void fatal_error_text(const char* message);

// Ends the program with the given status after a failure. Every failure route calls this rather
// than exit(), so that a host which cannot let the process end (a fuzz target) can take over.
[[noreturn]] void program_exit(int status);

// A host's replacement for ending the process. It must not return; throwing is allowed, as long as
// no C library frame (libjpeg) lies between the throw and the catch. Null restores exit().
using ExitHook = void (*)(int status);
void program_set_exit_hook(ExitHook hook);
