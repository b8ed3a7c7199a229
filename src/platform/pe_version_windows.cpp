// The system's own version-information reader and lookup. Its size for a block is
// larger than the block itself (room for the system's own conversions); the
// block sits at the start of what it reads.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "platform/native_path_windows.hpp"
#include "platform/pe_version.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

// The system's lookup gives no type: values below "\StringFileInfo" are
// its texts.
bool IsTextPath(std::wstring_view path) {
  constexpr std::wstring_view kStrings = L"StringFileInfo";
  while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  if (path.size() < kStrings.size() || (path.size() > kStrings.size() && path[kStrings.size()] != L'\\')) {
    return false;
  }
  for (size_t i = 0; i < kStrings.size(); ++i) {
    if (towlower(path[i]) != towlower(kStrings[i])) return false;
  }
  return path.size() > kStrings.size();
}

// Only regular files: a pipe or a device is never opened.
bool IsRegularFile(const std::wstring& path) {
  FileStatus status;
  return QueryStatus(path, status) == 0 && status.is_file;
}

}  // namespace

uint32_t VersionBlockSize(const std::wstring& path) {
  std::wstring wide;
  if (!native::ToWindows(path, wide) || !IsRegularFile(wide)) return 0;
  DWORD ignored = 0;
  return GetFileVersionInfoSizeW(wide.c_str(), &ignored);
}

bool QueryVersionValue(std::string_view block, std::wstring_view path, VersionValue& value) {
  if (block.empty()) return false;
  const std::wstring sub_block(path);  // the system wants a terminated text
  void* found = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), sub_block.c_str(), &found, &length) || found == nullptr) return false;
  const char* begin = static_cast<const char*>(found);
  if (begin < block.data() || begin > block.data() + block.size()) return false;
  const bool is_text = IsTextPath(path);
  const size_t left = static_cast<size_t>(block.data() + block.size() - begin);
  const size_t unit = is_text ? 2 : 1;
  value.bytes = std::string_view(begin, std::min(size_t{length} * unit, left));
  value.is_text = is_text;
  value.length = static_cast<uint32_t>(std::min<size_t>(length, value.bytes.size() / unit));
  return true;
}

bool ReadVersionBlock(const std::wstring& path, uint32_t size, std::vector<char>& block) {
  std::wstring wide;
  if (!native::ToWindows(path, wide) || !IsRegularFile(wide) || block.size() < size) return false;
  std::fill(block.begin(), block.begin() + size, char{0});
  return GetFileVersionInfoW(wide.c_str(), 0, size, block.data()) != 0;
}

}  // namespace leafpress::platform
