/*
 * Counts needs per path and per folder. A folder's first need starts a watch, or polling when that
 * fails, and its last release unwatches and forgets it. Watcher reports come from another thread
 * and are posted to the executor. Polling compares stored statuses once per interval on a
 * LiveTimer that reschedules itself. A watched folder reported gone is polled until its status
 * changes and a watch takes again. Every change ends at the callback given to Start.
 */
#include "server/live/live_watching.hpp"

#include <boost/asio/post.hpp>

#include "platform/platform.hpp"
#include "server/http/target_path.hpp"

namespace leafpress {

namespace {

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  // For "a/b/c.css" this gives "a/b"; a path with no slash gives the empty string, which Need
  // refuses.
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

platform::FileStatus StatusOf(const std::wstring& path) {
  platform::FileStatus status;
  // A path whose status cannot be queried gets a default-constructed status, so a missing path is
  // still polled.
  if (platform::QueryStatus(path, status) != 0) return {};
  return status;
}

}  // namespace

LiveWatching::LiveWatching(Executor executor, std::wstring root, std::ostream& console,
                           MakeWatch make_watch, Delivers delivers,
                           std::chrono::milliseconds poll_interval)
    : executor_(executor),
      root_(std::move(root)),
      console_(console),
      make_watch_(std::move(make_watch)),
      delivers_(std::move(delivers)),
      poll_interval_(poll_interval),
      poll_timer_(std::make_shared<LiveTimer>(executor)) {}

LiveWatching::~LiveWatching() { Stop(); }

void LiveWatching::Start(OnChange on_change) {
  on_change_ = std::move(on_change);
  if (!make_watch_) return;
  // The watcher's thread ends before this does (Stop), and hands each
  // report to the executor with this held, as a session holds itself.
  watch_ = make_watch_([this](const std::wstring& folder, const std::wstring& name, bool whole) {
    // The lock succeeds only while something still owns this object; otherwise the report is
    // dropped.
    const auto self = weak_from_this().lock();
    if (!self) return;
    // Captured by value: the handler runs later on the executor's thread, after this callback has
    // returned.
    boost::asio::post(executor_, [self, folder, name, whole] { self->Reported(folder, name, whole); });
  });
}

void LiveWatching::Stop() {
  watch_.reset();  // its thread ends first
  on_change_ = nullptr;
  poll_timer_->Stop();
}

void LiveWatching::Tell(const std::wstring& path, bool whole) {
  if (on_change_) on_change_(path, whole);
}

void LiveWatching::Say(bool& said, const char* line) {
  if (said) return;
  said = true;
  console_ << line << '\n';
  console_.flush();
}

// ---- what is needed --------------------------------------------------------------------------

void LiveWatching::Need(const std::wstring& path, bool folder) {
  const std::wstring name = folder ? path : FolderOf(path);
  if (name.empty() || !Target_IsInside(name, root_)) return;
  // needs_ counts by path and folders_ by folder: two needed files in one folder give that folder
  // a count of two and a single watch.
  ++needs_[path];
  Folder& state = folders_[name];
  if (state.needs++ == 0) {
    Begin(name, state);
  } else if (state.how == How::kGone && TryWatch(name, state)) {
    Back(name);
  }
  // In a polled or gone folder, each needed path gets its own status, taken only when it is first
  // polled.
  if (IsPolled(name)) PollPath(path);
}

void LiveWatching::Release(const std::wstring& path, bool folder) {
  const std::wstring name = folder ? path : FolderOf(path);
  const auto need = needs_.find(path);
  const auto state = folders_.find(name);
  if (need == needs_.end() || state == folders_.end()) return;
  if (--need->second == 0) {
    needs_.erase(need);
    // A path that is also a needed folder keeps its polled status until that folder is released.
    if (!folders_.contains(path)) polled_.erase(path);
  }
  if (--state->second.needs > 0) return;
  // Only a watched folder is unwatched; polled and gone ones just drop out of the maps.
  if (state->second.how == How::kWatched && watch_) watch_->Unwatch(name);
  folders_.erase(state);
  polled_.erase(name);
}

// ---- watching and polling --------------------------------------------------------------------

void LiveWatching::Begin(const std::wstring& name, Folder& folder) {
  if (!delivers_ || delivers_(name)) {
    if (TryWatch(name, folder)) return;
    Say(said_refused_, "Live: the system refused to watch a folder; its files are checked once a second");
  } else {
    Say(said_silent_,
        "Live: a folder is on a file system that does not report changes (network, FUSE, "
        "overlay); its files are checked once a second");
  }
  folder.how = How::kPolled;
  StartPolling(name);
}

bool LiveWatching::TryWatch(const std::wstring& name, Folder& folder) {
  if (!watch_ || watch_->Watch(name) != 0) return false;
  folder.how = How::kWatched;
  return true;
}

bool LiveWatching::IsPolled(const std::wstring& folder) const {
  const auto found = folders_.find(folder);
  return found != folders_.end() && found->second.how != How::kWatched;
}

void LiveWatching::PollPath(const std::wstring& path) {
  if (!polled_.contains(path)) polled_[path] = StatusOf(path);
}

void LiveWatching::StartPolling(const std::wstring& name) {
  PollPath(name);
  for (const auto& [path, count] : needs_) {
    if (FolderOf(path) == name) PollPath(path);
  }
  SchedulePoll();
}

void LiveWatching::SchedulePoll() {
  // One timer serves all polled paths: it is not set again while a call is due, and it stops once
  // nothing is polled.
  if (poll_timer_->Due() || polled_.empty()) return;
  poll_timer_->At(LiveTimer::Clock::now() + poll_interval_, [this] {
    PollNow();
    SchedulePoll();
  });
}

void LiveWatching::PollNow() {
  std::vector<std::wstring> changed;
  for (auto& [path, known] : polled_) {
    const platform::FileStatus now = StatusOf(path);
    // A status counts as changed both when the path now leads to another file and when the same
    // file has a new version.
    if (platform::SameFile(now, known) && platform::SameVersion(now, known)) continue;
    known = now;
    changed.push_back(path);
  }
  for (const std::wstring& path : changed) {
    const auto folder = folders_.find(path);
    // For a gone folder, a changed status is the cue to try watching again; Back then stops
    // polling it and tells its paths.
    if (folder != folders_.end() && folder->second.how == How::kGone && TryWatch(path, folder->second)) {
      Back(path);
      continue;
    }
    Tell(path, false);
  }
}

// ---- what the watcher reports ------------------------------------------------------------------

void LiveWatching::Reported(const std::wstring& folder, const std::wstring& name, bool whole) {
  if (name.empty()) return Gone(folder);
  Tell(folder + L"/" + name, whole);
}

// The folder's files are no longer where pages found them: each is told,
// and the folder polled until it is back.
void LiveWatching::Gone(const std::wstring& name) {
  const auto folder = folders_.find(name);
  // Only a watched folder can go; a polled one is already checked by its status.
  if (folder == folders_.end() || folder->second.how != How::kWatched) return;
  folder->second.how = How::kGone;
  StartPolling(name);
  ReportFolder(name);
}

void LiveWatching::Back(const std::wstring& name) {
  polled_.erase(name);
  // Needed paths in the folder are no longer polled either, since the new watch covers them.
  std::erase_if(polled_, [&](const auto& entry) { return FolderOf(entry.first) == name; });
  ReportFolder(name);
}

// Collected first: telling may change what is needed.
void LiveWatching::ReportFolder(const std::wstring& name) {
  std::vector<std::wstring> paths{name};
  for (const auto& [path, count] : needs_) {
    if (FolderOf(path) == name) paths.push_back(path);
  }
  for (const std::wstring& path : paths) Tell(path, false);
}

std::set<std::wstring> LiveWatching::Folders() const {
  std::set<std::wstring> folders;
  for (const auto& [name, folder] : folders_) folders.insert(name);
  return folders;
}

std::set<std::wstring> LiveWatching::Polled() const {
  std::set<std::wstring> folders;
  for (const auto& [name, folder] : folders_) {
    if (folder.how != How::kWatched) folders.insert(name);
  }
  return folders;
}

}  // namespace leafpress
