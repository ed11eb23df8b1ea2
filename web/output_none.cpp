// A browser has no output that pulls the mix from a thread of its own: the page feeds the kit's
// host-fed device instead, so the pulled output offers nothing.
#include "ims/output.h"

bool output_start(std::string& failure) {
  failure = "no pulled sound output in a browser";
  return false;
}
bool output_started() { return false; }
std::vector<std::string> output_names() { return {}; }
bool output_open(const std::string&, int, std::uint32_t, std::uint32_t&, OutputFill, void*,
                 std::string& failure) {
  return output_start(failure);
}
bool output_opened() { return false; }
void output_resume() {}
void output_pause() {}
void output_close() {}
void output_quit() {}
