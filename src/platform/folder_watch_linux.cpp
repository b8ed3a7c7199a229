#include "platform/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

// A write closed, a name made, removed or renamed: what an editor's save
// and a folder's change come to. A write in progress (IN_MODIFY) is left
// out: its close follows.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_ATTRIB | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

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

  void Report(const inotify_event& event) {
    if (event.len == 0) return;  // the folder itself
    std::wstring folder;
    {
      std::lock_guard lock(mutex_);
      if (event.mask & IN_IGNORED) {
        folders_.erase(event.wd);
        return;
      }
      const auto found = folders_.find(event.wd);
      if (found == folders_.end()) return;
      folder = found->second;
    }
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

}  // namespace leafpress::platform
