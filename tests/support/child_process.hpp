#pragma once
// Runs one test of this test program in a fresh process, for behaviour that
// belongs to a process's first call or to its exit. The child inherits the
// environment (so the parent's scratch folders) and finds
// LEAFPRESS_TEST_CHILD set; a child-only test skips itself otherwise.

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"

namespace leafpress::fixtures {

// True in a child started here, whose data home is a test's scratch folder
// (never the real one, even when the variable is set by hand).
inline bool InTestChild() {
  const auto data_home = scratch::Variable("XDG_DATA_HOME");
  return scratch::Variable("LEAFPRESS_TEST_CHILD").has_value() && data_home.has_value() &&
#ifdef _WIN32
         data_home->find(scratch::kScratchPrefix) != std::string::npos;
#else
         data_home->rfind(std::string("/tmp/") + scratch::kScratchPrefix, 0) == 0;
#endif
}

struct ChildResult {
  int exit_code = -1;       // -1 when it did not end by itself
  std::string error_text;   // what it wrote to the standard error stream
};

#ifdef _WIN32

struct Child {
  HANDLE process = nullptr;
  HANDLE error_pipe = nullptr;  // the read end of its standard error stream
};

// Starts the test named "Suite.Name" alone in a new process of this program.
inline Child StartTestInChild(const std::string& test_name) {
  Child child;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return child;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);

  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + utf8::Decode(test_name);

  // The environment block: ours, and the child's mark.
  std::wstring block = L"LEAFPRESS_TEST_CHILD=1";
  block += L'\0';
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* e = strings; *e != 0; e += wcslen(e) + 1) {
      block += e;
      block += L'\0';
    }
    FreeEnvironmentStringsW(strings);
  }
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = null_out;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info);
  CloseHandle(write_end);
  if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
  if (!started) {
    CloseHandle(read_end);
    return child;
  }
  CloseHandle(info.hThread);
  child.process = info.hProcess;
  child.error_pipe = read_end;
  return child;
}

// Waits for a child to end; gives its exit code and what it wrote to its
// standard error stream.
inline ChildResult WaitForChild(const Child& child) {
  ChildResult result;
  if (child.process == nullptr) return result;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(child.error_pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    result.error_text.append(buffer, n);
  }
  CloseHandle(child.error_pipe);
  WaitForSingleObject(child.process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(child.process, &code)) result.exit_code = static_cast<int>(code);
  CloseHandle(child.process);
  return result;
}

#else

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

#endif

// Runs the test named "Suite.Name" alone in a new process and waits for it.
inline ChildResult RunTestInChild(const std::string& test_name) {
  return WaitForChild(StartTestInChild(test_name));
}

}  // namespace leafpress::fixtures
