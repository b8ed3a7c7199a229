#include "server/answers/locate.hpp"

#include <cerrno>

#include "platform/platform.hpp"

namespace leafpress {

using Status = boost::beast::http::status;

Status Status_FromError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Status::not_found;
    case EACCES:
    case EPERM:
      return Status::forbidden;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return Status::service_unavailable;
    default:
      return Status::internal_server_error;
  }
}

namespace {

// Where a walk down a path ends without a fault: a level that does not
// exist, or one that this process may not enter. Below either, no file
// can be sent, so the request gets an index page.
bool EndsTheWalk(int error) {
  const Status status = Status_FromError(error);
  return status == Status::not_found || status == Status::forbidden;
}

Located Outside() {
  Located located{};
  located.kind = Located::kOutside;
  return located;
}

// A path that does not exist still gets an index page, of the path or of its
// folder: allowed only while the deepest part of it that exists, with its
// links resolved, lies inside the served folder. Walked down from the served
// folder: what does not exist has no deeper part that does, so a target of
// thousands of made-up levels costs a few lookups, not one per level.
bool ExistingPartInside(const Site& site, const TargetPath& path) {
  TargetPath prefix;
  prefix.ends_in_separator = true;
  std::wstring deepest;
  for (const std::wstring& component : path.components) {
    std::wstring resolved;
    const int error = platform::ResolvePath(Target_MappedPath(site.folder, prefix), resolved);
    if (error != 0) {
      if (!EndsTheWalk(error)) return false;
      // The served folder itself gone: nothing is below it, an empty listing.
      return deepest.empty() || Target_IsInside(deepest, site.resolved_root);
    }
    deepest = std::move(resolved);
    prefix.components.push_back(component);
  }
  return !deepest.empty() && Target_IsInside(deepest, site.resolved_root);
}

bool IsFolder(const std::wstring& path) {
  platform::FileStatus status;
  return platform::QueryStatus(path, status) == 0 && status.is_folder;
}

Located::Kind KindOf(const platform::FileStatus& status) {
  return status.is_file ? Located::kFile : status.is_folder ? Located::kFolder : Located::kMissing;
}

// The quick way: open below the served folder, never leaving it on the way.
bool LocateBelowRoot(const Site& site, const ResolvedTarget& target, Located& located) {
  if (!site.root.IsOpen()) return false;
  if (site.open_files && site.open_files->Open(target.relative, located.opened) == 0) {
    located.kind = KindOf(located.opened.status);
    if (located.kind != Located::kFile) located.opened.file.Close();
    return true;
  }
  if (platform::OpenBelow(site.root, target.relative, located.opened.file) != 0) return false;
  if (platform::QueryOpenStatus(located.opened.file, located.opened.status) != 0) {
    located.opened.file.Close();
    return false;
  }
  located.kind = KindOf(located.opened.status);
  if (located.kind != Located::kFile) located.opened.file.Close();
  return true;
}

}  // namespace

// Where the target's path leads: the first of three routes that takes the
// path answers it, and each has its own check that nothing outside the served
// folder is reached.
//
// | route              | answers                               | guarded by                   |
// |--------------------|---------------------------------------|------------------------------|
// | 1. kept file       | a path of plain folders on the served | opened with no link and no   |
// |    (OpenFileCache) | folder's own local file system: a     | other file system on the way |
// |                    | file kept from an earlier request,    | (OpenBelowDirectly); a kept  |
// |                    | else opened now (and kept)            | file answers only while the  |
// |                    |                                       | path's status still names it |
// | 2. open below the  | links that stay below the folder,     | the system refuses any step  |
// |    folder          | other file systems mounted below it,  | out of the open folder       |
// |    (OpenBelow)     | network or user-space file systems    | (EXDEV)                      |
// | 3. resolve and     | what 1 and 2 refuse: a link that      | Target_IsInside on the       |
// |    check           | leads out (404), an absolute link or  | path, links resolved; a      |
// |                    | a ".." link that leads back in, a     | missing path by              |
// |                    | missing path, a folder that may not   | ExistingPartInside           |
// |                    | be read or entered, a system without  |                              |
// |                    | route 2 (Windows here)                |                              |
//
// Each route takes the status from the file it opened, never from the path.
Located Locate(const Site& site, const ResolvedTarget& target) {
  Located located{};
  if (LocateBelowRoot(site, target, located)) return located;
  std::wstring resolved;
  int error = platform::ResolvePath(Target_MappedPath(site.folder, target.path), resolved);
  if (error == 0) {
    if (!Target_IsInside(resolved, site.resolved_root)) return Outside();
    error = platform::OpenForSending(resolved, located.opened.file);
    if (error == 0) error = platform::QueryOpenStatus(located.opened.file, located.opened.status);
    if (error == 0) {
      located.kind = KindOf(located.opened.status);
      if (located.kind != Located::kFile) located.opened.file.Close();
      return located;
    }
    // A folder that may not be read is a folder all the same: its index
    // page lists nothing. A file that may not be read keeps its refusal.
    if (Status_FromError(error) == Status::forbidden && IsFolder(resolved)) {
      located.kind = Located::kFolder;
      return located;
    }
  } else if (Status_FromError(error) == Status::forbidden) {
    // A folder on the way may not be entered: nothing below it can be sent,
    // whether it exists or not.
    error = ENOENT;
  }
  const Status status = Status_FromError(error);
  if (status != Status::not_found) {
    located.kind = Located::kFailed;
    located.failure = status;
    return located;
  }
  located.kind = ExistingPartInside(site, target.path) ? Located::kMissing : Located::kOutside;
  return located;
}

}  // namespace leafpress
