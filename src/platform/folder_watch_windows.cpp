/*
 * Watches folders on Windows with one overlapped ReadDirectoryChangesW per folder, each signalling
 * its own event, and one thread that waits on all those events plus a wake event. Watch and
 * Unwatch run on the caller's threads and only queue work under the mutex (adding_, removing_).
 * The watcher thread moves that work into folders_ at the top of each turn, so folders_ and each
 * Folder's buffer are touched only by that thread while it runs. Each completed read becomes
 * on_change_ calls and is armed again; a read that fails ends that folder's watch with an empty
 * name.
 */
#include <windows.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/folder_watch.hpp"
#include "platform/native_path_windows.hpp"

namespace leafpress::platform {
namespace {

// Names made, removed or renamed, and writes: what a save comes to.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// One wait takes at most MAXIMUM_WAIT_OBJECTS handles: the wake event, and
// one event per folder.
constexpr std::size_t kMaxFolders = MAXIMUM_WAIT_OBJECTS - 2;

// One watched folder: the directory handle, the manual-reset event its overlapped read signals,
// and the buffer the system writes reports into while a read is pending. A Folder must therefore
// stay in place until its read is cancelled and finished (Close), which is why the lists hold it
// by unique_ptr. The buffer is DWORD-aligned because FILE_NOTIFY_INFORMATION records are read from
// it in place.
struct Folder {
  std::wstring name;
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[16 * 1024];
};

class DirectoryChangesWatch final : public FolderWatch {
 public:
  DirectoryChangesWatch(HANDLE wake, OnChange on_change)
      : wake_(wake), on_change_(std::move(on_change)) {
    // The thread is started last, in the body, so every member it reads is already built.
    thread_ = std::thread([this] { Run(); });
  }

  ~DirectoryChangesWatch() override {
    {
      // stopping_ is set under the mutex that TakeAdded checks it under, so the thread stops on
      // its next turn, which the wake event below starts.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    SetEvent(wake_);
    thread_.join();
    // After join the thread touches nothing; Close cancels and waits out each pending read before
    // its handle and buffer go.
    for (auto& folder : folders_) Close(*folder);
    for (auto& folder : adding_) Close(*folder);
    CloseHandle(wake_);
  }

  int Watch(const std::wstring& name) override {
    std::wstring path;
    if (!native::ToWindows(name, path)) return ENOENT;
    std::lock_guard lock(mutex_);
    // A name already watched, or still waiting to be taken by the thread, counts as the same
    // watch: 0, and nothing is opened.
    for (const auto& folder : folders_) {
      if (folder->name == name) return 0;
    }
    for (const auto& folder : adding_) {
      if (folder->name == name) return 0;
    }
    // Pending additions count toward the limit, so the thread's wait never holds more than
    // kMaxFolders + 1 handles.
    if (folders_.size() + adding_.size() >= kMaxFolders) return ENOSPC;
    auto folder = std::make_unique<Folder>();
    folder->name = name;
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, FILE_FLAG_OVERLAPPED makes its
    // reads asynchronous, and FILE_FLAG_OPEN_REPARSE_POINT opens a link at the path's end itself
    // rather than its target. The share modes leave others free to read, write, rename or remove
    // the folder.
    folder->handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED |
                                     FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr);
    if (folder->handle == INVALID_HANDLE_VALUE) return ENOENT;
    // Manual reset: the event stays signalled after the read completes until Arm resets it, so the
    // thread cannot miss it.
    folder->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (folder->event == nullptr) {
      CloseHandle(folder->handle);
      return ENOMEM;
    }
    // Armed here, not by the watcher thread, so that a change made as soon
    // as Watch returns is already reported.
    if (!Arm(*folder)) {
      CloseHandle(folder->handle);
      CloseHandle(folder->event);
      return EIO;
    }
    // Handed to the thread through adding_; the wake makes it rebuild its wait list with this
    // folder's event.
    adding_.push_back(std::move(folder));
    SetEvent(wake_);
    return 0;
  }

  void Unwatch(const std::wstring& name) override {
    std::lock_guard lock(mutex_);
    // A folder the thread has not yet taken is closed here at once. The name is queued anyway,
    // since only the thread may remove from folders_; a name never watched matches nothing there.
    std::erase_if(adding_, [&](const auto& folder) {
      if (folder->name != name) return false;
      Close(*folder);
      return true;
    });
    removing_.push_back(name);
    SetEvent(wake_);
  }

 private:
  static bool Arm(Folder& folder) {
    // The event is reset and the OVERLAPPED zeroed before each read, so a signal means this read
    // finished. FALSE for the subtree: only names directly in the folder are reported.
    ResetEvent(folder.event);
    folder.overlapped = OVERLAPPED{};
    folder.overlapped.hEvent = folder.event;
    return ReadDirectoryChangesW(folder.handle, folder.buffer, sizeof folder.buffer, FALSE, kFilter,
                                 nullptr, &folder.overlapped, nullptr) != 0;
  }

  static void Close(Folder& folder) {
    // Cancel, then wait (TRUE) for the read to end, so the system no longer writes into buffer
    // when the handles are closed and the Folder is freed.
    CancelIoEx(folder.handle, &folder.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(folder.handle, &folder.overlapped, &ignored, TRUE);
    CloseHandle(folder.handle);
    CloseHandle(folder.event);
  }

  void Remove(const std::wstring& name) {
    std::erase_if(folders_, [&](const auto& folder) {
      if (folder->name != name) return false;
      Close(*folder);
      return true;
    });
  }

  // Takes the folders Watch added and Unwatch removed; false once the
  // watcher stops.
  bool TakeAdded() {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Returns false without touching the queues once stopping_ is set; whatever is left in adding_
    // is closed by the destructor.
    for (const std::wstring& name : removing_) Remove(name);
    removing_.clear();
    for (auto& folder : adding_) folders_.push_back(std::move(folder));
    adding_.clear();
    return true;
  }

  void Run() {
    std::vector<HANDLE> waits;
    while (TakeAdded()) {
      // The wait list is rebuilt each turn: the wake event at 0, then folders_ in order, so index
      // i > 0 is folders_[i - 1]; WAIT_OBJECT_0 + 3, for example, is folders_[2].
      waits.assign(1, wake_);
      for (const auto& folder : folders_) waits.push_back(folder->event);
      const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                FALSE, INFINITE);
      // A failed wait ends the thread; the watches stay open until the destructor closes them.
      if (woke == WAIT_FAILED) return;
      const DWORD index = woke - WAIT_OBJECT_0;
      // The wake event only brings the loop back to TakeAdded; an abandoned or timed-out result
      // lands at or past waits.size() and is passed over the same way.
      if (index == 0 || index >= waits.size()) continue;
      Folder& folder = *folders_[index - 1];
      DWORD got = 0;
      // FALSE does not wait: the event was signalled, so the read has already finished.
      if (GetOverlappedResult(folder.handle, &folder.overlapped, &got, FALSE)) {
        Report(folder, got);
        if (Arm(folder)) continue;
      }
      // The folder was removed or renamed: its watch ends.
      const std::wstring name = folder.name;
      // Remove frees the Folder that `folder` refers to, which is why its name was copied just
      // before.
      Remove(name);
      on_change_(name, std::wstring(), false);
    }
  }

  void Report(const Folder& folder, DWORD got) {
    if (got == 0) return;  // too many changes for the buffer: none is known
    // Records are chained by NextEntryOffset from the buffer's start, 0 in the last.
    // FileNameLength counts bytes, so it is halved into wchar_t units; the name is relative to the
    // folder and has no terminating zero.
    for (DWORD at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(folder.buffer + at);
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      // A write is reported while it goes on: only a rename gives a finished file.
      on_change_(folder.name, name, info->Action == FILE_ACTION_RENAMED_NEW_NAME);
      if (info->NextEntryOffset == 0) return;
      at += info->NextEntryOffset;
    }
  }

  HANDLE wake_;
  OnChange on_change_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Folder>> adding_;   // under mutex_
  std::vector<std::wstring> removing_;            // under mutex_
  std::vector<std::unique_ptr<Folder>> folders_;  // the thread's own
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::Make(OnChange on_change) {
  // Auto-reset: each SetEvent wakes the thread once and the event clears itself, so several Watch
  // or Unwatch calls before the thread wakes cost one turn that takes them all.
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake == nullptr) return nullptr;
  return std::make_unique<DirectoryChangesWatch>(wake, std::move(on_change));
}

// A network drive reports only what this machine changed on it, if that.
bool FolderWatch::Delivers(const std::wstring& folder) {
  std::wstring path;
  // When the path or its volume cannot be found, true is returned, and the watch is left to report
  // what it can.
  if (!native::ToWindows(folder, path)) return true;
  std::wstring root(path.size() + 1, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return true;
  return GetDriveTypeW(root.c_str()) != DRIVE_REMOTE;
}

}  // namespace leafpress::platform
