#pragma once
// Runs a piece of a test as a user that permission checks apply to. Tests
// often run as root, for whom every mode bit is granted: there the piece
// runs in a forked child that hands a folder tree to "nobody", becomes
// "nobody" and reports a text back through a pipe. Anyone else runs it in
// this process as they are.

#ifndef _WIN32

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace leafpress::fixtures {

struct OtherUserRun {
  std::optional<std::string> text;  // what the piece gave; none when it could not run
  std::string why_not;              // why, when it could not
};

// Runs `piece`; as root, in a child that first gives every entry of
// `tree` to nobody and then becomes nobody. Waits at most 60 s.
inline OtherUserRun RunAsOtherUser(const std::string& tree, const std::function<std::string()>& piece) {
  if (geteuid() != 0) return {piece(), {}};
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return {std::nullopt, "no user named nobody"};
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int ends[2];
  if (pipe(ends) != 0) return {std::nullopt, "no pipe"};
  const pid_t child = fork();
  if (child < 0) return {std::nullopt, "no fork"};
  if (child == 0) {
    close(ends[0]);
    std::error_code ignored;
    [[maybe_unused]] int unused = lchown(tree.c_str(), uid, gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree, ignored)) {
      unused = lchown(entry.path().c_str(), uid, gid);
    }
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
    const std::string text = piece();
    for (size_t written = 0; written < text.size();) {
      const ssize_t n = write(ends[1], text.data() + written, text.size() - written);
      if (n <= 0) _exit(4);
      written += static_cast<size_t>(n);
    }
    _exit(0);  // no test teardown, no at-exit work of the parent's
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  pollfd ready{ends[0], POLLIN, 0};
  bool ended = false;
  while (!ended && poll(&ready, 1, 60000) > 0) {
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    ended = n <= 0;
    if (!ended) text.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return {std::nullopt, "the child did not finish in time"};
  }
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {std::nullopt, "the child failed"};
  return {text, {}};
}

}  // namespace leafpress::fixtures

#endif  // _WIN32
