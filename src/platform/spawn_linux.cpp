#include "platform/spawn_linux.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace leafpress::platform::spawn {
namespace {

// The argument vector, file actions and attributes of one posix_spawnp call.
class SpawnSetup {
 public:
  explicit SpawnSetup(const std::vector<std::string>& argv) {
    for (const std::string& arg : argv) args_.push_back(const_cast<char*>(arg.c_str()));
    args_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // Ignored signals and a blocked mask would be inherited through exec
    // (the server ignores SIGPIPE); the started program gets defaults.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  void AddFlags(short flags) { flags_ |= flags; }

  // 0, or the error number of the failed start.
  int Start(pid_t& pid) {
    if (args_.size() < 2) return EINVAL;
    posix_spawnattr_setflags(&attributes_, flags_);
    return posix_spawnp(&pid, args_[0], &actions_, &attributes_, args_.data(), environ);
  }

 private:
  std::vector<char*> args_;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  short flags_ = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
};

// Waits for a child of ours; false when it cannot be waited for.
bool WaitFor(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A descriptor of 3 or above, so that mapping the standard streams cannot
// overwrite it when one of them was closed in this process.
int AboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

// A pipe for a child's output, both ends above the standard streams:
// 0, or the error number.
int OpenOutputPipe(int& read_end, int& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end = AboveStandardStreams(fds[0]);
  write_end = AboveStandardStreams(fds[1]);
  if (read_end >= 0 && write_end >= 0) return 0;
  const int error = errno;
  CloseIfOpen(read_end);
  CloseIfOpen(write_end);
  return error;
}

// Everything left to read from `fd`, up to its end or an error.
std::string ReadToEnd(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) {
      text.append(block, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

int StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  SpawnSetup setup(argv);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), 1, 2);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(setup.actions(), directory.c_str());
  // Our listening socket must not live on in a browser we start.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3);
  // A session of its own: Ctrl-C in our terminal does not end it.
  setup.AddFlags(POSIX_SPAWN_SETSID);

  // The intermediate child reports the start through its exit code and ends,
  // so the program is adopted by init and never becomes our zombie.
  const pid_t middle = fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    pid_t started = 0;
    _exit(setup.Start(started));
  }
  int status = 0;
  if (!WaitFor(middle, status)) return errno;
  return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

RunResult RunAndCapture(const std::vector<std::string>& argv) {
  RunResult result;
  int read_end = -1;
  int write_end = -1;
  result.start_error = OpenOutputPipe(read_end, write_end);
  if (result.start_error != 0) return result;

  SpawnSetup setup(argv);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), write_end, 1);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3);
  pid_t pid = 0;
  result.start_error = setup.Start(pid);
  close(write_end);  // else the reads below never see the end
  if (result.start_error == 0) result.output = ReadToEnd(read_end);
  close(read_end);
  if (result.start_error != 0) return result;

  int status = 0;
  if (WaitFor(pid, status) && WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace leafpress::platform::spawn
