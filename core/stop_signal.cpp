#include "core/stop_signal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fatal.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalExitBase = 128;
// How long the main thread has to reach a point where it ends cleanly.
constexpr auto kGrace = std::chrono::milliseconds(500);

// Process-wide by nature: signals are delivered to the process.
std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");
int g_wake[2] = {-1, -1};  // the handler's byte wakes the watcher

// What to put right, shared by the main thread and the watcher.
struct Registry {
  std::mutex lock;
  bool terminal_kept = false;
  termios terminal{};
  std::vector<pid_t> children;
  std::vector<std::string> files;
  bool cleaned = false;
};

Registry& registry() {
  // Never destroyed: the watcher may still use it while the process ends.
  static Registry* const instance = new Registry;
  return *instance;
}

void on_signal(int signal_number) {
  int expected = 0;
  g_pending.compare_exchange_strong(expected, signal_number);
  const int saved_errno = errno;
  const char byte = 1;
  if (write(g_wake[1], &byte, 1) < 0) {
    // Nothing to do: a full pipe already wakes the watcher.
  }
  errno = saved_errno;
}

// Restores the terminal, stops the children and removes the files, once.
void clean_up() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  if (r.cleaned) return;
  r.cleaned = true;
  if (r.terminal_kept) tcsetattr(STDIN_FILENO, TCSANOW, &r.terminal);
  for (const pid_t child : r.children) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (const std::string& file : r.files) unlink(file.c_str());
}

void watch() {
  char byte = 0;
  while (read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  std::this_thread::sleep_for(kGrace);
  // The main thread has not ended the program: it is busy where it cannot stop.
  clean_up();
  _exit(kSignalExitBase + g_pending.load());
}

}  // namespace

void stop_signals_install() {
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The watcher blocks on its end; only the handler's end must never block.
  fcntl(g_wake[0], F_SETFL, fcntl(g_wake[0], F_GETFL) & ~O_NONBLOCK);
  std::thread(watch).detach();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kStopSignals) sigaction(signal_number, &action, nullptr);
}

int stop_signal_pending() { return g_pending.load(std::memory_order_relaxed); }

void stop_signal_exit() {
  clean_up();
  program_exit(kSignalExitBase + stop_signal_pending());
}

void stop_signal_keep_terminal(const termios* saved) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.terminal_kept = saved != nullptr;
  if (saved) r.terminal = *saved;
}

void stop_signal_keep_child(pid_t pid) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.children.push_back(pid);
}

void stop_signal_forget_child(pid_t pid) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  std::erase(r.children, pid);
}

void stop_signal_remove_file(const std::string& path) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.files.push_back(path);
}

void stop_signal_forget_file(const std::string& path) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  std::erase(r.files, path);
}
