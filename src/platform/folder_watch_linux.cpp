#include "platform/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

// A write closed, a name made, removed or renamed: what an editor's save
// and a folder's change come to. A write in progress (IN_MODIFY) is left
// out: its close follows. The folder's own removal or rename ends its watch.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW |
                             IN_ONLYDIR | IN_EXCL_UNLINK;

// File systems that take a watch but report only changes made through this
// kernel, or none: network shares, user-space and 9p file systems (WSL's
// drives), distributed ones, and overlays (a change to a lower layer is
// never reported).
constexpr long kSilentFileSystems[] = {
    0x6969,               // NFS
    0x517B,               // SMB
    0xFF534D42,           // CIFS
    0xFE534D42,           // SMB2
    0x65735546,           // FUSE
    0x01021997,           // 9P
    0x00C36400,           // Ceph
    0x5346414F,           // AFS
    0x73757245,           // Coda
    0x564C,               // NCP
    0x794C7630,           // overlay
};

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int inotify, int wake, OnChange on_change)
      : inotify_(inotify), wake_(wake), on_change_(std::move(on_change)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~InotifyWatch() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_, &one, sizeof one);
    thread_.join();
    close(inotify_);
    close(wake_);
  }

  int Watch(const std::wstring& folder) override {
    const int descriptor = inotify_add_watch(inotify_, NativePath(folder).c_str(), kEvents);
    if (descriptor < 0) return errno;
    std::lock_guard lock(mutex_);
    folders_[descriptor] = folder;
    return 0;
  }

  void Unwatch(const std::wstring& folder) override {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(folders_.begin(), folders_.end(),
                                    [&](const auto& entry) { return entry.second == folder; });
    if (found == folders_.end()) return;
    inotify_rm_watch(inotify_, found->first);
    folders_.erase(found);
  }

 private:
  void Run() {
    pollfd waits[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      if (poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        Report(*event);
      }
    }
  }

  // The folder's watch has ended or is ended here: a renamed folder's watch
  // would follow it to its new name. A descriptor already let go (by
  // Unwatch, or the removal before its IN_IGNORED) is nobody's.
  static constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

  void Report(const inotify_event& event) {
    std::wstring folder;
    {
      std::lock_guard lock(mutex_);
      const auto found = folders_.find(event.wd);
      if (found == folders_.end()) return;
      folder = found->second;
      if (event.mask & kGone) {
        if (event.mask & IN_MOVE_SELF) inotify_rm_watch(inotify_, event.wd);
        folders_.erase(found);
      }
    }
    if (event.mask & kGone) return on_change_(folder, std::wstring(), false);
    if (event.len == 0) return;  // the folder's own status
    on_change_(folder, TextFromNative(event.name), (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0);
  }

  int inotify_;
  int wake_;
  OnChange on_change_;
  std::mutex mutex_;
  std::unordered_map<int, std::wstring> folders_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::Make(OnChange on_change) {
  const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0) return nullptr;
  const int wake = eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    close(inotify);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(inotify, wake, std::move(on_change));
}

bool FolderWatch::Delivers(const std::wstring& folder) {
  struct statfs facts {};
  if (statfs(NativePath(folder).c_str(), &facts) != 0) return true;  // the watch will tell
  const long type = static_cast<long>(facts.f_type) & 0xFFFFFFFFL;
  return std::find(std::begin(kSilentFileSystems), std::end(kSilentFileSystems), type) ==
         std::end(kSilentFileSystems);
}

}  // namespace leafpress::platform
