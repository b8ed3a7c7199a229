/*
 * Builds the Site for a served folder and resolves request targets, remembering the results for
 * short ones. Site_Make opens the folder's resolved root and makes the open-file cache only when
 * that works. Site_Target returns a reference either into site.targets or into the caller's
 * `fresh`, so the caller must keep `fresh` alive while using it.
 */
#include "server/answers/site.hpp"

#include "platform/platform.hpp"
#include "server/answers/console_lines.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

ResolvedTarget ResolveTarget(const Site& site, std::string_view raw_target,
                             std::string_view origin) {
  ResolvedTarget resolved;
  const std::string decoded_bytes = Target_PercentDecode(Target_PathPart(origin));
  resolved.console_lines = Console_Lines(site.console_folder, raw_target, decoded_bytes);
  resolved.path = Target_Resolve(utf8::Decode(decoded_bytes));
  // A faulted path keeps an empty relative path.
  if (resolved.path.fault == TargetFault::kNone) {
    resolved.relative = Target_RelativePath(resolved.path);
  }
  return resolved;
}

}  // namespace

Site Site_Make(const std::wstring& folder, uint16_t port, std::ostream& console) {
  Site site;
  site.folder = folder;
  site.port = port;
  site.console = &console;
  site.console_folder = Console_FolderBytes(folder);
  site.index_store = std::make_unique<IndexStore>();
  // Resolved as the target "/" maps it: a file chosen at the root gives the
  // served folder "" (Path_GetDir of "/x.htm"), which is the root, not
  // nothing.
  const std::wstring root = Target_MappedPath(folder, TargetPath{{}, true, TargetFault::kNone});
  // On failure resolved_root is emptied, so no root is opened and open_files stays null.
  if (platform::ResolvePath(root, site.resolved_root) != 0) site.resolved_root.clear();
  if (!site.resolved_root.empty() &&
      platform::OpenFolderHandle(site.resolved_root, site.root) == 0) {
    site.open_files = std::make_unique<OpenFileCache>(site.root);
  }
  return site;
}

const ResolvedTarget& Site_Target(Site& site, std::string_view raw_target,
                                  std::string_view origin, ResolvedTarget& fresh) {
  if (raw_target.size() > kRememberedTargetBytes) {
    fresh = ResolveTarget(site, raw_target, origin);
    return fresh;
  }
  const auto found = site.targets.find(raw_target);
  if (found != site.targets.end()) return found->second;
  // When 256 targets are held, all are dropped before the next is added. This also ends every
  // reference the map returned earlier.
  if (site.targets.size() >= kRememberedTargets) site.targets.clear();
  return site.targets.emplace(std::string(raw_target), ResolveTarget(site, raw_target, origin))
      .first->second;
}

}  // namespace leafpress
