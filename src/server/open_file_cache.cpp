#include "server/open_file_cache.hpp"

#include <cerrno>
#include <utility>

#include "platform/platform.hpp"

namespace leafpress {

namespace {

bool SameFile(const platform::OpenStatus& a, const platform::OpenStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool SameVersion(const platform::OpenStatus& a, const platform::OpenStatus& b) {
  return a.size == b.size && a.modify_seconds == b.modify_seconds &&
         a.modify_nanoseconds == b.modify_nanoseconds && a.change_seconds == b.change_seconds &&
         a.change_nanoseconds == b.change_nanoseconds;
}

}  // namespace

OpenFileCache::OpenFileCache(const platform::FileHandle& root, Clock now)
    : root_(root.Share()), now_(now != nullptr ? now : &platform::CurrentTime) {
  keeps_ = root_.IsOpen() && platform::IsLocalFileSystem(root_);
}

// True when the path still leads to the kept file; its status is then
// brought up to now, and its bytes dropped when the file changed.
bool OpenFileCache::StillLeadsTo(const std::wstring& relative, Kept& kept) {
  platform::OpenStatus now;
  if (platform::QueryStatusBelow(root_, kept.path, now) != 0) return false;
  if (!now.is_file || !SameFile(now, kept.status)) return false;
  if (!SameVersion(now, kept.status)) {
    kept.status = now;
    kept.facts = FileFacts_Make(relative, now);
    kept.bytes.reset();
  }
  return true;
}

// Reads a small file's bytes once its last change has settled. The status
// was taken before the read: a write during it changes the status, and the
// next look drops these bytes.
void OpenFileCache::KeepBytesIfSettled(Kept& kept) {
  if (kept.bytes || kept.status.size > kMaxKeptBytes) return;
  if (now_() - kept.status.change_seconds < kSettleSeconds) return;
  std::string bytes(static_cast<std::size_t>(kept.status.size), '\0');
  std::size_t got = 0;
  if (platform::ReadFilePart(kept.file, 0, bytes.data(), bytes.size(), got) != 0 ||
      got != bytes.size()) {
    return;
  }
  kept.bytes = std::make_shared<const std::string>(std::move(bytes));
}

void OpenFileCache::Give(const Kept& kept, CachedFile& out) {
  out.file = kept.file.Share();
  out.status = kept.status;
  out.facts = kept.facts;
  out.bytes = kept.bytes;
}

int OpenFileCache::Open(const std::wstring& relative, CachedFile& out) {
  out = CachedFile{};
  if (!keeps_) return ENOSYS;

  const auto found = files_.find(relative);
  if (found != files_.end()) {
    if (StillLeadsTo(relative, found->second)) {
      KeepBytesIfSettled(found->second);
      Give(found->second, out);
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
  if (!out.status.is_file || !platform::PathBelow_Make(relative, path)) return 0;
  if (files_.size() >= kMaxFiles) files_.clear();
  Kept& kept = files_[relative];
  kept.path = std::move(path);
  kept.file = out.file.Share();
  kept.status = out.status;
  kept.facts = FileFacts_Make(relative, out.status);
  KeepBytesIfSettled(kept);
  out.facts = kept.facts;
  out.bytes = kept.bytes;
  return 0;
}

}  // namespace leafpress
