#include <shlobj.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/native_path_windows.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

// Buffer sizes in wide characters, each zero-filled before the call.
constexpr DWORD kPathCapacity = 260;
constexpr DWORD kUserNameCapacity = 257;
constexpr DWORD kShellFolderCapacity = 530;

using native::UpToNull;

}  // namespace

int GetEnvironment(const std::wstring& name, std::wstring& value) {
  value.clear();
  if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos) return EINVAL;
  // The C runtime's own view (the one it changes on _wputenv); msvcrt has
  // no _wdupenv_s, and one thread does everything here.
  const wchar_t* found = _wgetenv(name.c_str());
  if (found == nullptr) return ENOENT;
  value = found;
  return 0;
}

std::wstring CurrentFolder() {
  wchar_t buffer[kPathCapacity] = {};
  GetCurrentDirectoryW(kPathCapacity, buffer);
  return UpToNull(buffer);
}

std::wstring TempFolder() {
  wchar_t buffer[kPathCapacity] = {};
  GetTempPathW(kPathCapacity, buffer);
  return UpToNull(buffer);
}

std::wstring LongPathForm(const std::wstring& path) {
  wchar_t buffer[kPathCapacity] = {};
  const DWORD length = GetLongPathNameW(path.c_str(), buffer, kPathCapacity);
  return length == 0 || length >= kPathCapacity ? path : UpToNull(buffer);
}

std::wstring SpecialFolder(int id) {
  wchar_t buffer[kShellFolderCapacity] = {};
  SHGetFolderPathW(nullptr, id, nullptr, 0, buffer);
  return UpToNull(buffer);
}

std::wstring ProgramPath() {
  wchar_t buffer[kPathCapacity] = {};
  GetModuleFileNameW(nullptr, buffer, kPathCapacity);
  return UpToNull(buffer);
}

std::wstring UserName() {
  wchar_t buffer[kUserNameCapacity] = {};
  DWORD size = kUserNameCapacity;
  GetUserNameW(buffer, &size);
  return UpToNull(buffer);
}

uint64_t ProcessId() { return GetCurrentProcessId(); }

// The C runtime's heap keeps freed blocks for reuse as it is.
void KeepFreedMemoryForReuse() {}

void WriteStandardError(std::string_view bytes) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(error, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace leafpress::platform
