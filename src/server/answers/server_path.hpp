#pragma once
// The server's own addresses: every path below "/.leafpress/", in the modes
// that use them (--live, --search). They are matched on the target's
// decoded path with its dot segments resolved, so no spelling
// ("/%2Eleafpress/", "//.leafpress/", "/./.leafpress/", "/.LEAFPRESS/")
// reaches a real file of that name.

#include <string_view>

#include "server/http/target_path.hpp"

namespace leafpress {

// The first path component that is the server's own.
inline constexpr std::wstring_view kServerPathName = L".leafpress";

// True when a resolved target path lies below "/.leafpress/" (or names it),
// letters of either case alike (on Windows, final dots and blanks of the
// name dropped too, as the file system drops them).
//   "/.leafpress/x" => true    "/.LeafPress/" => true    "/a/.leafpress/x" => false
bool Target_IsServerPath(const TargetPath& path);

// True when the path is exactly "/.leafpress/NAME" (no final "/").
//   "/.leafpress/search", L"search" => true    "/.leafpress/search/" => false
bool Target_IsServerFile(const TargetPath& path, std::wstring_view name);

}  // namespace leafpress
