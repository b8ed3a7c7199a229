#pragma once
// A private folder for one test: made fresh under the temporary folder,
// removed afterwards. While it lives, the variables that lead to the
// temporary, home and data folders (TMPDIR, HOME and XDG_DATA_HOME; on
// Windows also TMP and TEMP) point into it (restored afterwards), so
// the code under test never reaches the real folders.

#include <stdlib.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <sys/time.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "text/utf8.hpp"

namespace leafpress::scratch {

// Environment variables, set and read as the process's own C runtime does.
inline void SetVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _wputenv_s(utf8::Decode(name).c_str(), utf8::Decode(value).c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}
inline void UnsetVariable(const std::string& name) {
#ifdef _WIN32
  _wputenv_s(utf8::Decode(name).c_str(), L"");  // an empty value removes it
#else
  unsetenv(name.c_str());
#endif
}
inline std::optional<std::string> Variable(const std::string& name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(utf8::Decode(name).c_str());
  if (value == nullptr) return std::nullopt;
  return utf8::Encode(value);
#else
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name) : name_(name), saved_(Variable(name)) {}
  ~ScopedVariable() {
    if (saved_) {
      SetVariable(name_, *saved_);
    } else {
      UnsetVariable(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const std::string& value) const { SetVariable(name_, value); }
  void Unset() const { UnsetVariable(name_); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// A file-system path of UTF-8 bytes (a plain std::string would be read in
// the ANSI code page on Windows).
inline std::filesystem::path FsPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(utf8::Decode(path));
#else
  return std::filesystem::path(path);
#endif
}

// The prefix of every scratch folder's name.
inline constexpr char kScratchPrefix[] = "leafpress-test-";

// A new, empty folder below `base`; its path in UTF-8, "/" separated after base.
inline std::string MakeUniqueFolder(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  const auto seed = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = base + "/" + kScratchPrefix + std::to_string(seed % 1000000007) + "-" +
                             std::to_string(counter++);
    std::error_code error;
    if (std::filesystem::create_directory(FsPath(path), error)) return path;
  }
  std::abort();  // never work on a folder that is not our own
}

#ifdef _WIN32
inline std::string SystemTempBase() {
  std::string base = utf8::Encode(std::filesystem::temp_directory_path().wstring());
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base;
}
#endif

class ScratchFolder {
 public:
  ScratchFolder() {
#ifdef _WIN32
    root_ = MakeUniqueFolder(SystemTempBase());
#else
    std::string pattern = std::string("/tmp/") + kScratchPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();  // never work on "/" + below
    root_ = pattern;
#endif
    std::filesystem::create_directories(FsPath(Path("tmp")));
    std::filesystem::create_directories(FsPath(Path("home/.local/share")));
    tmpdir_.Set(Path("tmp"));
    home_.Set(Path("home"));
    data_home_.Set(Path("home/.local/share"));
#ifdef _WIN32
    tmp_.Set(Path("tmp"));
    temp_.Set(Path("tmp"));
#endif
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FsPath(root_), ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, or a path below it.   Path("a/b") => "/tmp/leafpress-test-XXXXXX/a/b"
  // On Windows every separator is a backslash, as paths are written there.
  std::string Path(const std::string& below = "") const {
#ifdef _WIN32
    std::string path = below.empty() ? root_ : root_ + "/" + below;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
#else
    return below.empty() ? root_ : root_ + "/" + below;
#endif
  }
  // The same as a text.
  std::wstring Text(const std::string& below = "") const { return utf8::Decode(Path(below)); }

  // Writes a file below the folder, its folders made as needed; gives its path.
  std::string Write(const std::string& below, const std::string& bytes) const {
    const std::string path = Path(below);
    std::filesystem::create_directories(FsPath(path).parent_path());
    std::ofstream(FsPath(path), std::ios::binary) << bytes;
    return path;
  }
  std::string MakeFolder(const std::string& below) const {
    const std::string path = Path(below);
    std::filesystem::create_directories(FsPath(path));
    return path;
  }

 private:
  std::string root_;
  ScopedVariable tmpdir_{"TMPDIR"};
  ScopedVariable home_{"HOME"};
  ScopedVariable data_home_{"XDG_DATA_HOME"};
#ifdef _WIN32
  ScopedVariable tmp_{"TMP"};
  ScopedVariable temp_{"TEMP"};
#endif
};

// Test-side views of a path, taken straight from the system.
inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), error));
}
inline std::string Contents(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Sets a file's access and modification times, in seconds since 1970.
inline bool SetFileTimes(const std::string& path, int64_t access, int64_t modify) {
#ifdef _WIN32
  struct __utimbuf64 times {access, modify};
  return _wutime64(FsPath(path).c_str(), &times) == 0;
#else
  const struct timeval times[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(modify), 0}};
  return utimes(path.c_str(), times) == 0;
#endif
}

// On Windows the owner's write permission is the read-only attribute.
inline void SetOwnerWrite(const std::string& path, bool writable) {
  std::error_code ignored;
  std::filesystem::permissions(FsPath(path), std::filesystem::perms::owner_write,
                               writable ? std::filesystem::perm_options::add
                                        : std::filesystem::perm_options::remove,
                               ignored);
}
inline bool OwnerMayWrite(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(FsPath(path), error);
  return !error && (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

}  // namespace leafpress::scratch
