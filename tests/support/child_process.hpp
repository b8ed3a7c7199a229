#pragma once
// Runs one test of this test program in a fresh process, for behaviour that
// belongs to a process's first call or to its exit. The child inherits the
// environment (so the parent's scratch folders) and finds
// LEAFPRESS_TEST_CHILD set; a child-only test skips itself otherwise.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace leafpress::fixtures {

// True in a child started here, whose data home is a test's scratch folder
// (never the real one, even when the variable is set by hand).
inline bool InTestChild() {
  const char* data_home = getenv("XDG_DATA_HOME");
  return getenv("LEAFPRESS_TEST_CHILD") != nullptr && data_home != nullptr &&
         std::string(data_home).rfind("/tmp/leafpress-test-", 0) == 0;
}

struct ChildResult {
  int exit_code = -1;       // -1 when it did not end by itself
  std::string error_text;   // what it wrote to the standard error stream
};

struct Child {
  pid_t pid = -1;
  int error_fd = -1;  // the read end of its standard error stream
};

// Starts the test named "Suite.Name" alone in a new process of this program.
inline Child StartTestInChild(const std::string& test_name) {
  Child child;
  int err[2];
  if (pipe(err) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> env_text{"LEAFPRESS_TEST_CHILD=1"};
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test_name;
  char* argv[] = {exe.data(), filter.data(), nullptr};

  const int spawned = posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  if (spawned != 0) {
    close(err[0]);
    return Child{};
  }
  child.error_fd = err[0];
  return child;
}

// Waits for a child to end; gives its exit code and what it wrote to its
// standard error stream.
inline ChildResult WaitForChild(const Child& child) {
  ChildResult result;
  if (child.pid < 0) return result;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(child.error_fd, buffer, sizeof buffer)) > 0) result.error_text.append(buffer, n);
  close(child.error_fd);
  int status = 0;
  if (waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

// Runs the test named "Suite.Name" alone in a new process and waits for it.
inline ChildResult RunTestInChild(const std::string& test_name) {
  return WaitForChild(StartTestInChild(test_name));
}

}  // namespace leafpress::fixtures
