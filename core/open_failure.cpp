/*
 * Explains a failed open in one line: the file's kind if stat finds something irregular there,
 * otherwise the errno text and a hint on where to run.
 */
#include "core/open_failure.h"

#include "core/input_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The program's own name as it was started: dimsk, dimsk-capture, a test.
std::string program_name() {
  const std::string name = program_invocation_short_name;
  return name.empty() ? "the program" : name;
}

}  // namespace

void open_failure_explain(const char* file_name, int error_number) {
  // Asked first because input_file_open reports such a file as EINVAL, whose text would not name
  // its kind.
  if (input_file_explain_kind(file_name)) return;
  char folder[4096];
  // If getcwd fails, the contents of folder are not usable, so that part of the line is left out.
  const bool known = getcwd(folder, sizeof folder) != nullptr;
  const std::string name = program_name();
  const bool capture = name.find("capture") != std::string::npos;
  std::fflush(stdout);
  std::fprintf(stderr,
               "%s: %s%s%s; run %s in the folder that holds auto and shadow.xm (build/data), or "
               "use %s\n",
               file_name, std::strerror(error_number), known ? " in " : "", known ? folder : "",
               name.c_str(), capture ? "make video" : "make run");
}
