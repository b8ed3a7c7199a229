#include "platform/native_path_windows.hpp"

#include <cwchar>

#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool IsNetworkPath(const std::wstring& path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The system takes wide texts; these bytes are only for showing a path.
std::string NativePath(const std::wstring& path) {
  return utf8::Encode(path, utf8::LoneSurrogate::kRestoreByte);
}

std::wstring TextFromNative(const std::string& bytes) { return utf8::Decode(bytes); }

namespace native {

bool ToWindows(const std::wstring& path, std::wstring& out) {
  if (path.find(L'\0') != std::wstring::npos) return false;
  out = path;
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return true;
}

std::wstring UpToNull(const wchar_t* buffer) { return std::wstring(buffer, std::wcslen(buffer)); }

}  // namespace native
}  // namespace leafpress::platform
