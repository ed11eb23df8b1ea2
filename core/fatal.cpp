#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "core/open_failure.h"

namespace {
// Process-wide by nature: there is one process to end.
ExitHook g_exit_hook = nullptr;

void print_banner(const char* message) {
  std::fputs("[QUORVEL ENGINE ERROR]:\n", stdout);
  std::fputs(message, stdout);
}

}  // namespace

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

void fatal_error(int code) { fatal_error_text(fatal_message(code)); }

void fatal_error_text(const char* message) {
  print_banner(message);
  program_exit(1);
}

void fatal_error_open(const char* file_name, int error_number) {
  print_banner(fatal_message(kErrorOpenFile));
  open_failure_explain(file_name, error_number);
  program_exit(1);
}

void program_exit(int status) {
  std::fflush(stdout);
  if (g_exit_hook) g_exit_hook(status);
  std::exit(status);
}

void program_set_exit_hook(ExitHook hook) { g_exit_hook = hook; }
