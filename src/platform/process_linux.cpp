/*
 * Linux side of the process and environment calls: environment variables, the current, temporary
 * and special folders, the program's path, the user's name and process id, allocator tuning and
 * raw writes to standard error. Bytes the system gives back become texts through TextFromNative.
 * Names sent to the system are encoded as UTF-8 with escaped bytes restored. The calls share no
 * state, but KeepFreedMemoryForReuse changes allocator settings for the whole process.
 */
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/platform.hpp"
#include "platform/special_folders.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

// The value of a variable given by its narrow name; empty when not set.
std::string NarrowEnvironment(const char* name) {
  // The pointer getenv gives may be changed by a later change of the environment, so it is copied
  // at once.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string WithoutFinalSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::wstring SharedDocuments() {
  // Only an absolute value counts; a relative or empty one falls through to $HOME.
  const std::string data_home = NarrowEnvironment("XDG_DATA_HOME");
  if (IsAbsolute(data_home)) return TextFromNative(data_home);
  const std::string home = NarrowEnvironment("HOME");
  if (home.empty()) return {};
  // A home of "/" must not give "//.local/share", which reads as a network path.
  return TextFromNative(WithoutFinalSlashes(home) + "/.local/share");
}

// $XDG_CACHE_HOME when absolute, else $HOME/.cache, else empty.
std::wstring UserCache() {
  const std::string cache_home = NarrowEnvironment("XDG_CACHE_HOME");
  if (IsAbsolute(cache_home)) return TextFromNative(cache_home);
  const std::string home = NarrowEnvironment("HOME");
  if (home.empty()) return {};
  return TextFromNative(WithoutFinalSlashes(home) + "/.cache");
}

std::string NameOfUser(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no fixed limit; 16384 bytes is then the first try.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // ERANGE means the buffer was too small: 16384 grows to 32768 and the lookup runs again. Any
  // other failure, or no entry, leaves found null and the name empty.
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_name != nullptr ? std::string(found->pw_name) : std::string();
}

}  // namespace

int GetEnvironment(const std::wstring& name, std::wstring& value) {
  value.clear();
  // The set is built with an explicit length of 2 so that the NUL is part of it; a plain literal
  // would end before it.
  if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos) return EINVAL;
  const char* found = std::getenv(utf8::Encode(name, utf8::LoneSurrogate::kRestoreByte).c_str());
  if (found == nullptr) return ENOENT;
  value = TextFromNative(found);
  return 0;
}

std::wstring CurrentFolder() {
  // With no buffer given, getcwd allocates one of the needed size, freed below; it gives null when
  // the folder cannot be reached.
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return {};
  std::wstring text = TextFromNative(folder);
  std::free(folder);
  return text;
}

std::wstring TempFolder() {
  std::string folder = NarrowEnvironment("TMPDIR");
  if (!IsAbsolute(folder)) folder = "/tmp/";
  // The folder is never empty here, so back() is valid; TMPDIR=/var/tmp gives "/var/tmp/".
  if (folder.back() != '/') folder += '/';
  return TextFromNative(folder);
}

std::wstring LongPathForm(const std::wstring& path) { return path; }

std::wstring SpecialFolder(int id) {
  switch (id) {
    case kSharedDocumentsFolder: return SharedDocuments();
    case kWindowsFolder: return L"/usr/local/bin";
    case kSystemFolder: return L"/usr/bin";
    case kProgramFilesFolder: return L"/opt";
    case kLocalAppDataFolder: return UserCache();
    default: return {};
  }
}

std::wstring ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink neither terminates nor reports truncation, so a length that fills the buffer may be
    // cut.
    if (static_cast<size_t>(length) < buffer.size()) {
      return TextFromNative(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut: ask again
  }
}

std::wstring UserName() {
  std::string name = NameOfUser(geteuid());
  if (name.empty()) name = NarrowEnvironment("USER");
  return TextFromNative(name);
}

uint64_t ProcessId() { return static_cast<uint64_t>(getpid()); }

void KeepFreedMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
}

void WriteStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop sends the rest, retries an interrupted call
    // and gives up silently on any other failure or on zero written.
    const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace leafpress::platform
