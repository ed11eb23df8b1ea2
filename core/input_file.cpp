#include "core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::FILE* input_file_open(const char* path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer; with it, nothing waits, and the
  // type is checked on what was opened, not on a name that could change in between.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

bool input_file_explain_kind(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0 || S_ISREG(info.st_mode)) return false;
  const char* kind = kind_of(info.st_mode);
  std::fflush(stdout);
  if (kind[0] == 'a') {
    std::fprintf(stderr, "%s: %s, not a regular file\n", path, kind);
  } else {
    std::fprintf(stderr, "%s: %s\n", path, kind);
  }
  return true;
}
