#pragma once
// The pages below a served folder, as the search index finds them: every
// .htm, .html and .xhtml file (any case). Folders and files reached through
// a link are taken only while the link leads to a place inside the folder;
// each folder is walked once.
//
//   WalkPages(L"/srv/docs", root, stopping,
//             [](const std::wstring& relative, const platform::FileStatus& status) { ... });
//   // relative: L"a b/c.htm", names joined by '/'

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_status.hpp"

namespace leafpress::search {

// Pages larger than this are not read: not to index, not for snippets.
inline constexpr uint64_t kMaxPageBytes = 32u << 20;

// True for the name of a page: its extension is htm, html or xhtml, in any case.
//   "a.HTM" => true   "a.htm.txt" => false   "htm" => false
bool IsPageName(std::wstring_view name);

// True when `path` (resolved) is `root` (resolved) or below it.
//   "/srv/docs/a", "/srv/docs" => true   "/srv/docs2", "/srv/docs" => false
bool IsInside(const std::wstring& path, const std::wstring& root);

// A page found by the walk: its path below the folder and its status (a
// regular file of at most kMaxPageBytes).
using PageFound = std::function<void(const std::wstring& relative, const platform::FileStatus& status)>;

// Walks the folder at `folder_path`, whose resolved path is `root`, and
// calls `found` for every page below it; gives up early when `stopping`.
void WalkPages(const std::wstring& folder_path, const std::wstring& root, const std::function<bool()>& stopping,
               const PageFound& found);

}  // namespace leafpress::search
