// The system's own version-information reader. Its size for a block is
// larger than the block itself (room for the system's own conversions); the
// block sits at the start of what it reads.
#include <windows.h>

#include <algorithm>

#include "platform/native_path_windows.hpp"
#include "platform/pe_version.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

// Only regular files: a pipe or a device is never opened.
bool IsRegularFile(const std::wstring& path) {
  PathStatus status;
  return QueryStatus(path, status) == 0 && (status.mode & 0xF000) == 0x8000;
}

}  // namespace

uint32_t VersionBlockSize(const std::wstring& path) {
  std::wstring wide;
  if (!native::ToWindows(path, wide) || !IsRegularFile(wide)) return 0;
  DWORD ignored = 0;
  return GetFileVersionInfoSizeW(wide.c_str(), &ignored);
}

bool ReadVersionBlock(const std::wstring& path, uint32_t size, std::vector<char>& block) {
  std::wstring wide;
  if (!native::ToWindows(path, wide) || !IsRegularFile(wide) || block.size() < size) return false;
  std::fill(block.begin(), block.begin() + size, char{0});
  return GetFileVersionInfoW(wide.c_str(), 0, size, block.data()) != 0;
}

}  // namespace leafpress::platform
