// Runs code that is expected to end the program and captures how: the exit status it asked for
// and what it printed to standard output. The exit hook throws out of our own code, which is
// safe because no failure route ends the program from inside a C library frame.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/fatal.h"

struct ProgramEnded {
  int status;
};

struct ProgramOutcome {
  std::optional<int> status;  // empty when the code returned normally
  std::string output;
};

template <typename Body>
ProgramOutcome run_until_exit(Body&& body) {
  program_set_exit_hook([](int status) { throw ProgramEnded{status}; });
  testing::internal::CaptureStdout();
  ProgramOutcome outcome;
  try {
    std::forward<Body>(body)();
  } catch (const ProgramEnded& ended) {
    outcome.status = ended.status;
  }
  outcome.output = testing::internal::GetCapturedStdout();
  program_set_exit_hook(nullptr);
  return outcome;
}

// Passes when the reader or operation did not fail; otherwise shows the words it failed with.
inline testing::AssertionResult succeeded(const Failure& failure) {
  if (!failure) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "failed with: " << failure.words;
}
