#pragma once
// Stand-in programs for tests of code that starts other programs: small
// shell scripts in a scratch folder put at the front of PATH, which write
// down how they were started.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_folder.hpp"

namespace leafpress::fake {

// Writes an executable /bin/sh script below the scratch folder; gives its path.
inline std::string WriteScript(const scratch::ScratchFolder& folder, const std::string& below,
                               const std::string& body) {
  const std::string path = folder.Write(below, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// A script body that writes its arguments, one a line, to `record`. The
// record appears whole (written aside, then renamed), so a reader that sees
// it sees all of it.
inline std::string RecordArguments(const std::string& record) {
  return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".part'\n"
         "/bin/mv '" + record + ".part' '" + record + "'\n";
}

// Programs started without waiting run on their own: give them up to ten
// seconds to leave their record.
inline bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (scratch::Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(scratch::Contents(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// PATH holds only the given folder and the system's own, for the scripts'
// tools (mv, sleep, cat).
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& first) { path_.Set(first + ":/usr/bin:/bin"); }
  void SetOnly(const std::string& folder) const { path_.Set(folder); }

 private:
  scratch::ScopedVariable path_{"PATH"};
};

// Puts a descriptor in the place of one of the standard streams for a
// while, and puts the original back.
class ScopedStream {
 public:
  ScopedStream(int stream, int replacement) : stream_(stream), saved_(dup(stream)) {
    dup2(replacement, stream_);
  }
  ~ScopedStream() {
    dup2(saved_, stream_);
    close(saved_);
  }
  ScopedStream(const ScopedStream&) = delete;
  ScopedStream& operator=(const ScopedStream&) = delete;

 private:
  int stream_;
  int saved_;
};

}  // namespace leafpress::fake
