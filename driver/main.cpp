// Entry point of the demo: reads "auto" and "shadow.xm" from the current directory; the options
// (dimsk --help) choose where it starts, the window and the sound.
#include <cstdio>

#include "core/stop_signal.h"
#include "driver/options.h"
#include "driver/startup.h"

int main(int argc, char** argv) {
  stop_signals_install();
  DemoOptions options;
  std::string message;
  switch (demo_options_parse(argc, argv, options, message)) {
    case OptionsVerdict::kHelp: std::fputs(kDemoUsage, stdout); return 0;
    case OptionsVerdict::kVersion: std::fputs(kDemoVersion, stdout); return 0;
    case OptionsVerdict::kError: std::fputs(message.c_str(), stderr); return 2;
    case OptionsVerdict::kRun: break;
  }
  return demo_main(machine_create_window(options.window), options);
}
