/*
 * Runs a child program, optionally with a pipe into its standard input, and builds the ffmpeg
 * command lines for encoding and muxing. The calls go program_start, then program_write as often
 * as needed, then program_finish, which reports whether the child succeeded; ProgramPipe carries
 * the pid and the pipe's write end between them. Encoding progress comes back through a separate
 * file, read by ffmpeg_frames_encoded.
 */
#include "tools/capture/ffmpeg_out.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>

#include "core/stop_signal.h"

extern char** environ;

bool program_start(ProgramPipe& program, const std::vector<std::string>& arguments,
                   bool with_input) {
  if (arguments.empty()) return false;
  // A child that dies early must turn our writes into errors, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting the pipe's write end; holding it open, the child
  // would never see the end of its own input. The copy that dup2 makes on standard input does not
  // carry the flag.
  if (with_input && pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input) posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);

  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end closed, a write after the child's death fails with EPIPE instead of
  // filling a pipe nobody reads.
  if (with_input) close(pipe_fds[0]);
  if (started != 0) {
    if (with_input) close(pipe_fds[1]);
    return false;
  }
  program.pid = pid;
  program.input = with_input ? pipe_fds[1] : -1;
  stop_signal_keep_child(pid);
  return true;
}

bool program_write(ProgramPipe& program, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(program.input, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool program_finish(ProgramPipe& program) {
  // The input is closed before the wait: a child that reads to the end of its input would
  // otherwise never exit, and waitpid would block.
  if (program.input >= 0) close(program.input);
  program.input = -1;
  if (program.pid < 0) return false;
  int status = 0;
  while (waitpid(program.pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  stop_signal_forget_child(program.pid);
  program.pid = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ffmpeg_encode_arguments(int width, int height, int fps,
                                                 const std::string& out,
                                                 const std::string& progress) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Options before -i describe the input. Raw rgb24 has no header, so ffmpeg cuts the stream by
  // size alone: 640 x 480 x 3 = 921,600 bytes a frame.
  std::vector<std::string> arguments = {
      "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate", std::to_string(fps),
      "-i", "pipe:0",
      "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
      "-f", "mp4", out};
  if (!progress.empty()) arguments.insert(arguments.begin() + 1, {"-progress", progress});
  return arguments;
}

std::int64_t ffmpeg_frames_encoded(const std::string& progress) {
  // ffmpeg appends a block of key=value lines twice a second; the last block is at the end.
  constexpr long kTail = 1024;
  std::FILE* file = std::fopen(progress.c_str(), "rb");
  if (!file) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, std::max(0L, size - kTail), SEEK_SET);
  std::string tail(static_cast<std::size_t>(std::min(size, kTail)), '\0');
  tail.resize(std::fread(tail.data(), 1, tail.size(), file));
  std::fclose(file);
  // The newline ties the match to the start of a line and is counted in the 7 characters skipped
  // below. The last match is the newest count: "\nframe=250" gives 250.
  const std::size_t at = tail.rfind("\nframe=");
  if (at == std::string::npos) return -1;
  return std::atoll(tail.c_str() + at + 7);
}

std::vector<std::string> ffmpeg_mux_arguments(const std::string& pictures, const std::string& wav,
                                              const std::string& out) {
  // The pictures are copied without encoding them again; only the sound is encoded, to AAC.
  return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
          "-i", pictures, "-i", wav, "-map", "0:v:0", "-map", "1:a:0",
          "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
          "-f", "mp4", out};
}
