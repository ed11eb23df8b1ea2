// Runs the ffmpeg program with an argument list (never through a shell) and feeds its standard
// input: raw 640 x 480 RGB frames to encode, then a second run that adds the sound.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ProgramPipe {
  pid_t pid = -1;
  int input = -1;  // write end of the child's standard input; -1 when it has none
};

// Starts `arguments[0]` (found on PATH) with the arguments as given. With `with_input` the child
// reads its standard input from the pipe. False when it cannot be started.
bool program_start(ProgramPipe& program, const std::vector<std::string>& arguments,
                   bool with_input);
bool program_write(ProgramPipe& program, std::span<const std::uint8_t> bytes);
// Closes the input and waits; true when the program exited with status 0.
bool program_finish(ProgramPipe& program);

// The two ffmpeg command lines: raw frames on standard input to an H.264 file without sound, and
// that file with a WAV beside it to the final MP4 (the pictures copied, the sound in AAC).
// With a progress file, ffmpeg writes its own progress there as it encodes.
std::vector<std::string> ffmpeg_encode_arguments(int width, int height, int fps,
                                                 const std::string& out,
                                                 const std::string& progress = "");
// The frames ffmpeg has encoded so far, from the last "frame=N" of its progress file; -1 before
// it has written one.
std::int64_t ffmpeg_frames_encoded(const std::string& progress);
std::vector<std::string> ffmpeg_mux_arguments(const std::string& pictures, const std::string& wav,
                                              const std::string& out);
