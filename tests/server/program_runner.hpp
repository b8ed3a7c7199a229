#pragma once
// The built program run as a child with a command line, environment and
// working folder of the test's choosing; its standard output read line by
// line through a pipe, its standard error gathered in a file. Every wait is
// bounded; the child is ended by its own process id when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace leafpress::testing {

class ProgramRun {
 public:
  // Starts LEAFPRESS_EXE with `args` (after its name). Standard input is
  // /dev/null; standard error goes to `error_file` (empty: this process's).
  // `variables` ("NAME=value") are set in the program's environment.
  ProgramRun(const std::vector<std::string>& args, const std::string& error_file,
             const std::string& working_folder = "", const std::vector<std::string>& variables = {}) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (!error_file.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    std::vector<std::string> words{LEAFPRESS_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Signals as a program started from a terminal has them, whatever this
    // test process inherited (a background job ignores Ctrl-C).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment = Environment(variables);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, LEAFPRESS_EXE, &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    output_ = ends[0];
    error_file_ = error_file;
  }
  ~ProgramRun() {
    if (pid_ > 0 && !Exited()) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
    if (output_ >= 0) close(output_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The next line of standard output; nothing when none comes in time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return std::nullopt;
    }
  }

  // The exit status once the program has ended, nothing when it has not
  // within `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = status;
      } else if (done < 0 || std::chrono::steady_clock::now() >= until) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return status_;
  }

  // Everything written to standard output that was not read as a line yet,
  // up to its end (call once the program has ended).
  std::string RestOfOutput() {
    while (ReadSome(100)) {
    }
    std::string rest;
    rest.swap(pending_);
    return rest;
  }

  std::string ErrorText() const {
    std::ifstream in(error_file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }

 private:
  // This process's environment with `variables` set over it.
  static std::vector<std::string> Environment(const std::vector<std::string>& variables) {
    std::vector<std::string> environment = variables;
    for (char** v = environ; *v != nullptr; ++v) {
      const std::string_view variable(*v);
      const std::string_view name = variable.substr(0, variable.find('=') + 1);
      bool changed = false;
      for (const std::string& set : variables) changed = changed || set.starts_with(name);
      if (!changed) environment.emplace_back(variable);
    }
    return environment;
  }

  bool Exited() { return Wait(std::chrono::milliseconds(0)).has_value(); }

  bool ReadSome(int timeout_ms) {
    if (output_ < 0) return false;
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::string error_file_;
  std::optional<int> status_;
};

}  // namespace leafpress::testing
