/*
 * Builds Failure records, prints them and ends the program on them. The builders only fill in
 * fields and write to no stream; failure_print later turns those fields into output. The ending
 * routines print first and then go through program_exit, whose hook is the only state kept here.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/input_file.h"
#include "core/open_failure.h"

namespace {
// Process-wide by nature: there is one process to end.
ExitHook g_exit_hook = nullptr;

constexpr int kFailureStatus = 1;

}  // namespace

Failure failure_code(int code) {
  // failure_text leaves code at 0, so it is stored afterwards: 257 gives the engine route, the
  // words for a file that could not be opened, and code 257.
  Failure failure = failure_text(fatal_message(code));
  failure.code = code;
  return failure;
}

Failure failure_text(std::string words) {
  Failure failure;
  failure.route = FailureRoute::kEngine;
  failure.words = std::move(words);
  return failure;
}

Failure failure_open(const char* file_name, int error_number) {
  return failure_explained(failure_code(kErrorOpenFile), FailureFile::kReason, file_name,
                           error_number);
}

Failure failure_line(FailureRoute route, std::string words) {
  Failure failure;
  failure.route = route;
  failure.words = std::move(words);
  return failure;
}

Failure failure_explained(Failure failure, FailureFile file, const char* file_name,
                          int error_number) {
  // Route, words and usable stay as they came. The name is copied into a string, so the caller's
  // buffer may go away afterwards, but it must not be null.
  failure.file = file;
  failure.file_name = file_name;
  failure.error_number = error_number;
  return failure;
}

const char* fatal_message(int code) {
  switch (code) {
    case kErrorOpenFile: return "Could not open file.\n";
    case kErrorReadFile: return "Could not read from file.\n";
    case kErrorWriteFile: return "Could not write to file.\n";
    case kErrorSeekFile: return "Could not seek in file.\n";
    case kErrorNot3ds: return "This doesn't seems to be a .3ds file.\n";
    case kErrorNoMaterial: return "A 3d object doesn't seem to have a material.\n";
    case kErrorNotPcx: return "This is not a pcx file.\n";
    case kErrorBitplanes: return "Error amount of bitplanes.\n";
    default: return "Unkown error type.\n";
  }
}

void failure_print(const Failure& failure) {
  switch (failure.route) {
    case FailureRoute::kNone: return;
    case FailureRoute::kEngine:
      std::fputs("[QUORVEL ENGINE ERROR]:\n", stdout);
      std::fputs(failure.words.c_str(), stdout);
      break;
    case FailureRoute::kOutput: std::fputs(failure.words.c_str(), stdout); break;
    case FailureRoute::kError: std::fputs(failure.words.c_str(), stderr); break;
  }
  // A success has already returned, so a file note attached to one is not printed. Both helpers
  // flush standard output before writing to the error stream, which keeps the words ahead of the
  // note.
  switch (failure.file) {
    case FailureFile::kNone: break;
    case FailureFile::kReason:
      open_failure_explain(failure.file_name.c_str(), failure.error_number);
      break;
    case FailureFile::kKind: input_file_explain_kind(failure.file_name.c_str()); break;
  }
}

void failure_exit(const Failure& failure) {
  failure_print(failure);
  program_exit(kFailureStatus);
}

void exit_on_failure(const Failure& failure) {
  if (failure) failure_exit(failure);
}

void tell_or_exit_on_failure(const Failure& failure) {
  if (failure.usable) {
    failure_print(failure);
    return;
  }
  exit_on_failure(failure);
}

void fatal_error(int code) { failure_exit(failure_code(code)); }

void fatal_error_text(const char* message) { failure_exit(failure_text(message)); }

void program_exit(int status) {
  // Flushed before the hook, since a hook that throws or ends the process its own way may skip the
  // flush in std::exit. A hook that returns falls through to std::exit.
  std::fflush(stdout);
  if (g_exit_hook) g_exit_hook(status);
  std::exit(status);
}

void program_set_exit_hook(ExitHook hook) { g_exit_hook = hook; }
