#include "platform/native_path_windows.hpp"

#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// Two leading separators of either kind mark a UNC path such as \\server\share.
bool IsNetworkPath(const std::wstring& path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The system takes wide texts; these bytes are only for showing a path.
std::string NativePath(const std::wstring& path) {
  return utf8::Encode(path, utf8::LoneSurrogate::kRestoreByte);
}

std::wstring TextFromNative(const std::string& bytes) { return utf8::Decode(bytes); }

std::wstring NameText(NativeName name) { return std::wstring(name); }

// UTF-16 units are what the listing order compares.
bool NameOrderedAsUnits(NativeName) { return true; }

namespace native {

bool ToWindows(const std::wstring& path, std::wstring& out) {
  if (path.find(L'\0') != std::wstring::npos) return false;
  out = path;
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return true;
}

// wcslen finds the first zero unit; the text is copied up to it.
std::wstring UpToNull(const wchar_t* buffer) { return std::wstring(buffer, std::wcslen(buffer)); }

int ErrorNumberOf(DWORD error) {
  // Missing files, folders, drives and network shares all read as ENOENT, and sharing and lock
  // conflicts as EACCES. A file held open elsewhere (ERROR_SHARING_VIOLATION), for example, gives
  // EACCES; any code not listed gives EIO.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

}  // namespace native
}  // namespace leafpress::platform
