/*
 * Finds the page files below a served folder by walking it depth first with a stack of folders,
 * each held with its relative and resolved path. WalkPages lists each folder, pushes subfolders
 * not seen before and hands page-named files to ReportPage, which checks them before calling
 * `found`. `stopping` is checked only between folders, so a folder already being listed is
 * finished.
 */
#include "search/page_walk.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "text/ascii.hpp"

namespace leafpress::search {
namespace {

// An entry reached through a link is dropped when it cannot be resolved or resolves outside
// `root`. Any entry is also dropped unless its status, asked for the unresolved path, says a
// regular file of at most kMaxPageBytes.
void ReportPage(const std::wstring& folder, const std::wstring& root, const std::wstring& child, bool by_link,
                const PageFound& found) {
  const std::wstring path = folder + L"/" + child;
  std::wstring resolved;
  platform::FileStatus status;
  if (by_link && (platform::ResolvePath(path, resolved) != 0 || !IsInside(resolved, root))) return;
  if (platform::QueryStatus(path, status) != 0 || !status.is_file || status.size > kMaxPageBytes) return;
  found(child, status);
}

}  // namespace

bool IsPageName(std::wstring_view name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return false;
  std::wstring extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), AsciiLower<wchar_t>);
  return extension == L"htm" || extension == L"html" || extension == L"xhtml";
}

bool IsInside(const std::wstring& path, const std::wstring& root) {
  if (path == root) return true;
  // A separator is added to the root first, so "/srv/docs2" is not taken as inside "/srv/docs".
  // The second test also accepts a backslash after a root given without a trailing separator:
  // "C:\d\a" under "C:\d".
  const std::wstring prefix = root.ends_with(L'/') || root.ends_with(L'\\') ? root : root + L'/';
  return path.starts_with(prefix) ||
         (path.size() > root.size() && path.starts_with(root) && path[root.size()] == L'\\');
}

// A folder or page reached by a link (or of a file system whose listing
// tells no kind) is resolved to see that it stays inside; any other entry
// is inside when its folder is, and costs no resolving.
void WalkPages(const std::wstring& folder_path, const std::wstring& root, const std::function<bool()>& stopping,
               const PageFound& found) {
  struct Folder {
    std::wstring relative;
    std::wstring resolved;
  };
  // `visited` holds resolved paths, so a folder reached again through a link is listed only once.
  std::vector<Folder> folders = {{L"", root}};
  std::set<std::wstring> visited = {root};
  platform::FolderNames entries;
  while (!folders.empty() && !stopping()) {
    const Folder folder = std::move(folders.back());
    folders.pop_back();
    if (platform::ListFolderNames(folder_path + L"/" + folder.relative, entries) != 0) continue;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::wstring name = entries.Name(i);
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder.relative.empty() ? name : folder.relative + L"/" + name;
      const platform::ListedKind kind = entries.FactsOf(i);
      if (kind.is_folder) {
        // Without a link, the resolved path is built from the parent's resolved path and the name,
        // with no system call. For a link, ResolvePath overwrites it.
        std::wstring resolved =
            (folder.resolved.ends_with(L'/') ? folder.resolved : folder.resolved + L"/") + name;
        if (kind.by_target &&
            (platform::ResolvePath(folder_path + L"/" + child, resolved) != 0 || !IsInside(resolved, root))) {
          continue;
        }
        if (visited.insert(resolved).second) folders.push_back({child, std::move(resolved)});
      } else if (IsPageName(name)) {
        ReportPage(folder_path, root, child, kind.by_target, found);
      }
    }
  }
}

}  // namespace leafpress::search
