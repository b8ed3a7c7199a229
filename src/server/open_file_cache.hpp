#pragma once
// Files of the served folder kept open from one request to the next, so a
// file asked for again is not looked up and opened anew each time.
//
// A file is kept only when it was reached by plain folders on the served
// folder's own local file system (no links, no other file system mounted on
// the way), and every folder on its way is watched. Any change in a watched
// folder (an entry added, removed, renamed, written, its attributes changed)
// drops every kept file before the next request is answered, so a kept file
// is always the one its path leads to now. Its status (size, times) is
// taken from the open file on every use, so an edit in place shows at once.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_send.hpp"
#include "server/target_path.hpp"

namespace leafpress {

class OpenFileCache {
 public:
  // Files kept at most; past it, all are dropped and keeping starts anew.
  static constexpr std::size_t kMaxFiles = 64;
  // Folders watched at most; past it, the watch starts anew.
  static constexpr std::size_t kMaxFolders = 256;

  // A cache for the files below `root`, the open folder at `root_path`. It
  // keeps nothing when that folder is on a network or user-space file
  // system, whose changes it could not see, or when it cannot be watched.
  OpenFileCache(std::wstring root_path, const platform::FileHandle& root);

  bool Keeps() const { return keeps_; }

  // Opens what `path` names below the root along plain folders: a kept file
  // when nothing changed since it was opened, else opened now (and kept,
  // when it is a regular file). 0 with the handle and its status taken now;
  // an error number when it cannot be opened this way (a link or another
  // file system on the way, nothing there, or a cache that keeps nothing),
  // and the caller opens it another way.
  int Open(const TargetPath& path, platform::FileHandle& file, platform::OpenStatus& status);

 private:
  void StartAnew();
  bool WatchFoldersOf(const TargetPath& path);

  std::wstring root_path_;
  platform::FileHandle root_;
  std::unique_ptr<platform::ChangeWatch> watch_;
  std::unordered_set<std::wstring> watched_;  // folders below the root, "/" separated
  std::unordered_map<std::wstring, platform::FileHandle> files_;
  bool keeps_ = false;
};

}  // namespace leafpress
