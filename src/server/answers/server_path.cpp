#include "server/answers/server_path.hpp"

#include "text/ascii.hpp"

namespace leafpress {

namespace {

// A name as the file system would find it: on Windows, letters of either
// case alike and final dots and blanks dropped, as the system does.
bool SameNameOnDisk(std::wstring_view name, std::wstring_view expected) {
#ifdef _WIN32
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
#endif
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (AsciiLower(name[i]) != AsciiLower(expected[i])) return false;
  }
  return true;
}

}  // namespace

bool Target_IsServerPath(const TargetPath& path) {
  return !path.components.empty() && SameNameOnDisk(path.components.front(), kServerPathName);
}

bool Target_IsServerFile(const TargetPath& path, std::wstring_view name) {
  return Target_IsServerPath(path) && path.components.size() == 2 && !path.ends_in_separator &&
         path.components[1] == name;
}

}  // namespace leafpress
