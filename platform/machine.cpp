/*
 * Builds machines in one sequence, display and adapter configuration first and the BIOS installed
 * over them, with the windowed and headless variants differing only in what they pass in.
 */
#include "platform/machine.h"

#include <utility>

std::unique_ptr<Machine> machine_create(DisplayKind display, BiosConfig config) {
  auto machine = std::make_unique<Machine>();
  machine->display = display;
  machine->config = std::move(config);
  if (!bios_install(*machine)) return nullptr;
  return machine;
}

std::unique_ptr<Machine> machine_create_window(const WindowOptions& options) {
  BiosConfig config;
  config.modes = bios_usual_modes();
  std::unique_ptr<Machine> machine = machine_create(DisplayKind::kWindow, std::move(config));
  // Setting these after creation is early enough: they are read when a mode set opens the window.
  if (machine) machine->window_options = options;
  return machine;
}

std::unique_ptr<Machine> machine_create_memory(int only_bits) {
  BiosConfig config;
  config.modes = bios_usual_modes(only_bits);
  return machine_create(DisplayKind::kMemory, std::move(config));
}
