#include "server/open_file_cache.hpp"

#include <cerrno>
#include <utility>

namespace leafpress {

OpenFileCache::OpenFileCache(std::wstring root_path, const platform::FileHandle& root)
    : root_path_(std::move(root_path)), root_(root.Share()) {
  keeps_ = root_.IsOpen() && platform::IsLocalFileSystem(root_);
  if (keeps_) StartAnew();
}

// Drops every kept file and watch, and watches the root again.
void OpenFileCache::StartAnew() {
  files_.clear();
  watched_.clear();
  watch_ = std::make_unique<platform::ChangeWatch>();
  keeps_ = watch_->Watch(root_path_);
}

// Watches each folder between the root and the last component; false when
// one cannot be watched.
bool OpenFileCache::WatchFoldersOf(const TargetPath& path) {
  std::wstring folder;
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    if (!folder.empty()) folder += L'/';
    folder += path.components[i];
    if (watched_.contains(folder)) continue;
    if (watched_.size() >= kMaxFolders) return false;
    if (!watch_->Watch(root_path_ + L'/' + folder)) return false;
    watched_.insert(folder);
  }
  return true;
}

int OpenFileCache::Open(const TargetPath& path, platform::FileHandle& file,
                        platform::OpenStatus& status) {
  file.Close();
  if (!keeps_) return ENOSYS;
  if (watch_->Changed()) StartAnew();
  if (!keeps_) return ENOSYS;

  const std::wstring relative = Target_RelativePath(path);
  const auto kept = files_.find(relative);
  if (kept != files_.end()) {
    file = kept->second.Share();
    if (platform::QueryOpenStatus(file, status) == 0 && status.is_file) return 0;
    file.Close();
    files_.erase(kept);
  }

  // Watch first, then open: a change after the watch is noticed below.
  const bool watched = WatchFoldersOf(path);
  int error = platform::OpenBelowDirectly(root_, relative, file);
  if (error == 0) error = platform::QueryOpenStatus(file, status);
  if (error != 0) {
    file.Close();
    return error;
  }
  if (!status.is_file || !watched) return 0;
  if (watch_->Changed()) {
    StartAnew();  // something changed meanwhile: this file is answered, not kept
    return 0;
  }
  if (files_.size() >= kMaxFiles) files_.clear();
  files_.emplace(relative, file.Share());
  return 0;
}

}  // namespace leafpress
