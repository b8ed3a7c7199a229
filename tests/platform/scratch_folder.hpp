#pragma once
// A private folder for one test: made fresh under /tmp, removed afterwards.
// While it lives, TMPDIR, HOME and XDG_DATA_HOME point into it (restored
// afterwards), so the code under test never reaches the real folders.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "text/utf8.hpp"

namespace leafpress::scratch {

class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name) : name_(name) {
    if (const char* value = getenv(name)) saved_ = value;
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }
  void Unset() const { unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = "/tmp/leafpress-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();  // never work on "/" + below
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/tmp");
    std::filesystem::create_directories(root_ + "/home/.local/share");
    tmpdir_.Set(root_ + "/tmp");
    home_.Set(root_ + "/home");
    data_home_.Set(root_ + "/home/.local/share");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, or a path below it.   Path("a/b") => "/tmp/leafpress-test-XXXXXX/a/b"
  std::string Path(const std::string& below = "") const {
    return below.empty() ? root_ : root_ + "/" + below;
  }
  // The same as a text.
  std::wstring Text(const std::string& below = "") const { return utf8::Decode(Path(below)); }

  // Writes a file below the folder, its folders made as needed; gives its path.
  std::string Write(const std::string& below, const std::string& bytes) const {
    const std::string path = Path(below);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string MakeFolder(const std::string& below) const {
    const std::string path = Path(below);
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::string root_;
  ScopedVariable tmpdir_{"TMPDIR"};
  ScopedVariable home_{"HOME"};
  ScopedVariable data_home_{"XDG_DATA_HOME"};
};

// Test-side views of a path, taken straight from the system.
inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}
inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void SetOwnerWrite(const std::string& path, bool writable) {
  struct stat st {};
  stat(path.c_str(), &st);
  chmod(path.c_str(), writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~S_IWUSR));
}
inline bool OwnerMayWrite(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

}  // namespace leafpress::scratch
