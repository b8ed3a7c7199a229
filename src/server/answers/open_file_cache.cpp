#include "server/answers/open_file_cache.hpp"

#include <cerrno>
#include <utility>

#include "platform/platform.hpp"

namespace leafpress {

using platform::SameFile;
using platform::SameVersion;

OpenFileCache::OpenFileCache(const platform::FileHandle& root, Clock now)
    : root_(root.Share()), now_(now != nullptr ? now : &platform::CurrentTime) {
  keeps_ = root_.IsOpen() && platform::IsLocalFileSystem(root_);
}

// True when the path still leads to the kept file; its status is then
// brought up to now, and its bytes dropped when the file changed.
bool OpenFileCache::StillLeadsTo(const std::wstring& relative, Kept& kept) {
  if (in_turn_ && kept.checked_in_turn == turn_) return true;
  platform::FileStatus now;
  if (platform::QueryStatusBelow(root_, kept.path, now) != 0) return false;
  CachedFile& file = kept.file;
  if (!now.is_file || !SameFile(now, file.status)) return false;
  if (!SameVersion(now, file.status)) {
    file.status = now;
    file.facts = FileFacts_Make(relative, now);
    file.bytes.reset();
  }
  kept.checked_in_turn = in_turn_ ? turn_ : 0;
  return true;
}

// Reads a small file's bytes once its last change has settled. The status
// was taken before the read: a write during it changes the status, and the
// next look drops these bytes.
void OpenFileCache::KeepBytesIfSettled(CachedFile& file) {
  if (file.bytes || file.status.size > kMaxKeptBytes) return;
  if (now_() - file.status.change_seconds < kSettleSeconds) return;
  std::string bytes(static_cast<std::size_t>(file.status.size), '\0');
  std::size_t got = 0;
  if (platform::ReadFilePart(file.file, 0, bytes.data(), bytes.size(), got) != 0 ||
      got != bytes.size()) {
    return;
  }
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
}

// A copy of a kept file for one answer: another handle to the same open file.
void OpenFileCache::Give(const CachedFile& kept, CachedFile& out) {
  out.file = kept.file.Share();
  out.status = kept.status;
  out.facts = kept.facts;
  out.bytes = kept.bytes;
}

void OpenFileCache::BeginTurn() {
  if (in_turn_) return;
  in_turn_ = true;
  ++turn_;
}

int OpenFileCache::Open(const std::wstring& relative, CachedFile& out) {
  out = CachedFile{};
  if (!keeps_) return ENOSYS;

  const auto found = files_.find(relative);
  if (found != files_.end()) {
    if (StillLeadsTo(relative, found->second)) {
      KeepBytesIfSettled(found->second.file);
      Give(found->second.file, out);
      return 0;
    }
    files_.erase(found);
  }

  int error = platform::OpenBelowDirectly(root_, relative, out.file);
  if (error == 0) error = platform::QueryOpenStatus(out.file, out.status);
  if (error != 0) {
    out.file.Close();
    return error;
  }
  platform::PathBelow path;
  if (!out.status.is_file || platform::PathBelow_Make(relative, path) != 0) return 0;
  if (files_.size() >= kMaxFiles) files_.clear();
  Kept& kept = files_[relative];
  kept.path = std::move(path);
  kept.file.file = out.file.Share();
  kept.file.status = out.status;
  kept.file.facts = FileFacts_Make(relative, out.status);
  kept.checked_in_turn = in_turn_ ? turn_ : 0;
  KeepBytesIfSettled(kept.file);
  Give(kept.file, out);
  return 0;
}

}  // namespace leafpress
