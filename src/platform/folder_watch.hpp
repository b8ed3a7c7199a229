#pragma once
// Watching folders for changes of the names in them: the system tells, no
// polling. One thread of the watcher's own waits for the system's reports
// and hands each on as (folder, name); the caller moves it to its own
// thread. Not recursive: a folder's sub-folders are not watched with it.
//
// Linux: inotify. Windows: ReadDirectoryChangesW, at most 62 folders.

#include <functional>
#include <memory>
#include <string>

namespace leafpress::platform {

class FolderWatch {
 public:
  // `on_change(folder, name, whole)`: a name in a watched folder was
  // created, written, removed, or renamed to or from (a rename over a file
  // reports the file's name). `whole` when the name now holds a finished
  // file: a write to it was closed (Linux) or a file was renamed onto it.
  // An empty `name`: the folder itself went away (removed, renamed, its
  // file system unmounted); its watch has ended, and a folder made again
  // at that path is watched only when Watch is called anew. Runs on the
  // watcher's thread. `folder` is given as it was to Watch.
  using OnChange =
      std::function<void(const std::wstring& folder, const std::wstring& name, bool whole)>;

  // The watcher and its thread; nullptr when the system gives none.
  static std::unique_ptr<FolderWatch> Make(OnChange on_change);
  virtual ~FolderWatch() = default;

  // Starts watching a folder (as it is, not through a link at its end); 0,
  // or the error number when the system refuses (limits reached: ENOSPC,
  // EMFILE). Watching a folder twice is one watch.
  virtual int Watch(const std::wstring& folder) = 0;
  // Stops watching a folder; nothing when it is not watched.
  virtual void Unwatch(const std::wstring& folder) = 0;

  // False when the folder's file system takes a watch but may never report
  // changes made elsewhere (network and user-space file systems, overlays):
  // such folders are to be polled instead.
  static bool Delivers(const std::wstring& folder);
};

}  // namespace leafpress::platform
