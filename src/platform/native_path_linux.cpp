/*
 * Converts between the program's wide-character paths and the byte paths Linux takes. On the way
 * out, backslashes become slashes and the text is encoded as UTF-8; bytes coming back are decoded.
 * Names in folder listings are decoded, or checked for whether their bytes sort like their text.
 * ToNative is the checked way in for paths, refusing network paths and texts with a NUL, and
 * StatusOf copies a stat record into FileStatus.
 */
#include "platform/native_path_linux.hpp"

#include <algorithm>

#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool IsNetworkPath(const std::wstring& path) {
  // Two leading separators of either kind: //host/x and \\host are network paths, /a is not.
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::string NativePath(const std::wstring& path) {
  std::wstring slashed = path;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  return utf8::Encode(slashed, utf8::LoneSurrogate::kRestoreByte);
}

std::wstring TextFromNative(const std::string& bytes) {
  return utf8::Decode(bytes);
}

std::wstring NameText(NativeName name) { return utf8::Decode(name); }

bool NameOrderedAsUnits(NativeName name) {
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // All-ASCII names skip decoding. Otherwise a name that decodes as valid UTF-8 keeps code-point
  // order when compared bytewise, and only an escaped byte from decoding breaks that order.
  if (std::all_of(name.begin(), name.end(), is_ascii)) return true;
  const std::wstring text = utf8::Decode(name);
  return std::none_of(text.begin(), text.end(), utf8::IsEscapedByte);
}

namespace native {

bool ToNative(const std::wstring& path, std::string& bytes) {
  if (IsNetworkPath(path) || path.find(L'\0') != std::wstring::npos) return false;
  bytes = NativePath(path);
  return true;
}

std::string LastName(const std::string& bytes) {
  // Take "/a/.b/": end is 4 (the b) and the slash before it is at 2, so begin is 3 and two bytes
  // are returned. An empty or all-slash path gives npos and an empty name.
  const auto end = bytes.find_last_not_of('/');
  if (end == std::string::npos) return {};
  const auto slash = bytes.rfind('/', end);
  const auto begin = slash == std::string::npos ? 0 : slash + 1;
  return bytes.substr(begin, end + 1 - begin);
}

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modify_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modify_nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  status.change_seconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  status.change_nanoseconds = static_cast<uint32_t>(st.st_ctim.tv_nsec);
  // Only the seconds of the access time are kept.
  status.access_seconds = static_cast<int64_t>(st.st_atim.tv_sec);
  status.mode = static_cast<uint16_t>(st.st_mode);  // S_IFDIR is 0x4000, S_IFREG 0x8000
  status.is_file = S_ISREG(st.st_mode);
  status.is_folder = S_ISDIR(st.st_mode);
  status.links = static_cast<uint32_t>(st.st_nlink);
  return status;
}

}  // namespace native
}  // namespace leafpress::platform
