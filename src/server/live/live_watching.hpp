#pragma once
// Watching the folders open pages need, and polling where watching fails.
//
// Each needed path (a file a page loaded, or a folder an index page lists)
// keeps its folder watched; a folder no needed path is in is let go. A
// folder is polled instead (its status and its needed paths' statuses,
// once every poll interval) when the system refuses to watch it (limits
// reached), or when its file system takes a watch but may never report
// (network shares, FUSE, 9p, overlays): said once on the console each.
//
// A watched folder that goes away (removed, renamed) reports a change of
// itself and of each needed path in it, and is polled until a folder is
// there again, which is then watched anew (and reported again: its files
// may be new). A page asking for a path in it also tries the watch anew.
//
// Changes go to the callback given to Start, on the executor's thread.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "platform/file_status.hpp"
#include "platform/folder_watch.hpp"
#include "server/live/live_timer.hpp"

namespace leafpress {

class LiveWatching : public std::enable_shared_from_this<LiveWatching> {
 public:
  using Executor = boost::asio::io_context::executor_type;
  using OnChange = std::function<void(const std::wstring& path, bool whole)>;
  using MakeWatch =
      std::function<std::unique_ptr<platform::FolderWatch>(platform::FolderWatch::OnChange)>;
  using Delivers = std::function<bool(const std::wstring& folder)>;

  // `root`: the served folder, resolved; nothing outside it is watched.
  LiveWatching(Executor executor, std::wstring root, std::ostream& console, MakeWatch make_watch,
               Delivers delivers, std::chrono::milliseconds poll_interval);
  ~LiveWatching();

  // Makes the system's watcher; changes go to `on_change` until Stop.
  void Start(OnChange on_change);
  void Stop();

  void Need(const std::wstring& path, bool folder);
  void Release(const std::wstring& path, bool folder);
  bool Needed(const std::wstring& path) const { return needs_.contains(path); }

  // The folders watched or polled.
  std::set<std::wstring> Folders() const;
  // The folders polled (those gone included).
  std::set<std::wstring> Polled() const;
  // Checks every polled path now.
  void PollNow();

 private:
  enum class How { kWatched, kPolled, kGone };
  struct Folder {
    unsigned needs = 0;
    How how = How::kWatched;
  };

  void Begin(const std::wstring& name, Folder& folder);
  bool TryWatch(const std::wstring& name, Folder& folder);
  void StartPolling(const std::wstring& name);
  void PollPath(const std::wstring& path);
  bool IsPolled(const std::wstring& folder) const;
  void Reported(const std::wstring& folder, const std::wstring& name, bool whole);
  void Gone(const std::wstring& name);
  void Back(const std::wstring& name);
  void ReportFolder(const std::wstring& name);
  void Tell(const std::wstring& path, bool whole);
  void Say(bool& said, const char* line);
  void SchedulePoll();

  Executor executor_;
  std::wstring root_;
  std::ostream& console_;
  MakeWatch make_watch_;
  Delivers delivers_;
  std::chrono::milliseconds poll_interval_;
  OnChange on_change_;
  std::unique_ptr<platform::FolderWatch> watch_;
  std::shared_ptr<LiveTimer> poll_timer_;
  std::map<std::wstring, unsigned> needs_;      // needed paths, with how many need each
  std::map<std::wstring, Folder> folders_;      // folders of needed paths
  std::map<std::wstring, platform::FileStatus> polled_;  // by path: polled folders and their needed paths
  bool said_refused_ = false, said_silent_ = false;
};

}  // namespace leafpress
