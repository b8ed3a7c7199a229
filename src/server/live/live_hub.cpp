#include "server/live/live_hub.hpp"

#include <algorithm>

#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "server/http/isolation.hpp"
#include "server/http/response_head.hpp"
#include "server/http/target_path.hpp"
#include "server/live/live_stream.hpp"
#include "server/live/live_timer.hpp"
#include "server/live/live_watching.hpp"

namespace leafpress {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t ChangedMs(const platform::FileStatus& status) {
  const int64_t modified = status.modify_seconds * 1000 + status.modify_nanoseconds / 1000000;
  const int64_t changed = status.change_seconds * 1000 + status.change_nanoseconds / 1000000;
  return std::max(modified, changed);
}

}  // namespace

LiveHub::LiveHub(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
                 std::ostream& console, LiveLimits limits)
    : limits_(std::move(limits)),
      root_(std::move(resolved_root)),
      port_(port),
      registry_(limits_.registry_bytes),
      settling_(limits_.settle, limits_.settle_at_most, limits_.at_once),
      watching_(std::make_shared<LiveWatching>(io.get_executor(), root_, console, limits_.make_watch,
                                               limits_.delivers, limits_.poll_interval)),
      settle_timer_(std::make_shared<LiveTimer>(io.get_executor())) {
  watching_->Start([this](const std::wstring& path, bool whole) { OnChange(path, whole); });
}

LiveHub::~LiveHub() {
  watching_->Stop();
  settle_timer_->Stop();
  for (const auto& [pointer, stream] : streams_) stream->Stop();
}

// ---- pages and what they loaded ---------------------------------------------------------

std::optional<std::wstring> LiveHub::Inside(const std::wstring& path) const {
  std::wstring resolved;
  if (platform::ResolvePath(path, resolved) != 0 || !Target_IsInside(resolved, root_)) {
    return std::nullopt;
  }
  return resolved;
}

// Resolving costs a system call per part of the path, on every request for
// a page or what it loads; a key asked for again keeps what was found.
std::optional<std::wstring> LiveHub::FileOf(const std::wstring& key, const std::wstring& mapped) const {
  if (const std::wstring* known = registry_.FileOf(key)) return *known;
  return Inside(mapped);
}

void LiveHub::Apply(const LiveRegistry::Needs& needs) {
  for (const LiveRegistry::Need& need : needs) {
    if (need.needed) {
      watching_->Need(need.path, need.folder);
    } else {
      watching_->Release(need.path, need.folder);
    }
  }
}

std::optional<std::wstring> LiveHub::KeyOfReferer(std::string_view referer) const {
  // "http://HOST:PORT/PATH": the origin is what comes before the path's "/".
  const std::size_t authority = referer.find("://");
  if (authority == std::string_view::npos) return std::nullopt;
  const std::size_t slash = referer.find('/', authority + 3);
  if (slash == std::string_view::npos || !Origin_IsOurs(referer.substr(0, slash), port_)) {
    return std::nullopt;
  }
  const TargetPath path = Target_Resolve(Target_DecodePath(Target_PathPart(referer.substr(slash))));
  if (path.fault != TargetFault::kNone) return std::nullopt;
  return Target_RelativePath(path);
}

void LiveHub::PageServed(const std::wstring& key, const std::wstring& file,
                         const std::wstring& folder) {
  std::wstring resolved;
  if (!file.empty()) resolved = FileOf(key, file).value_or(std::wstring());
  std::wstring listed;
  if (!folder.empty()) listed = Inside(folder).value_or(std::wstring());
  Apply(registry_.Served(key, resolved, listed, std::chrono::steady_clock::now()));
}

void LiveHub::Loaded(std::string_view referer, const std::wstring& key, const std::wstring& file,
                     bool stylesheet) {
  const auto page = KeyOfReferer(referer);
  if (!page || *page == key) return;
  const auto resolved = FileOf(key, file);
  if (!resolved) return;
  Apply(registry_.Loaded(*page, key, *resolved, stylesheet));
}

// ---- changes ----------------------------------------------------------------------------------

void LiveHub::Changed(const std::wstring& folder, const std::wstring& name) {
  OnChange(folder + L"/" + name, false);
}

void LiveHub::OnChange(const std::wstring& path, bool whole) {
  const auto now = std::chrono::steady_clock::now();
  if (settling_.Note(path, whole, watching_->Needed(path), now)) TellAll();
  AwaitSettling();
}

void LiveHub::AwaitSettling() {
  const auto due = settling_.DueAt();
  if (!due || settle_timer_->Due()) return;
  settle_timer_->At(*due, [this] {
    if (settling_.Settle(std::chrono::steady_clock::now())) return TellAll();
    AwaitSettling();
  });
}

void LiveHub::TellAll() {
  const auto now = std::chrono::steady_clock::now();
  // Collected first: a send may end a stream.
  std::vector<std::pair<std::shared_ptr<LiveStream>, std::string>> events;
  for (const auto& [pointer, stream] : streams_) {
    std::string text = EventsFor(*stream, now);
    if (!text.empty()) events.emplace_back(stream, std::move(text));
  }
  for (auto& [stream, text] : events) stream->Send(text);
}

std::string LiveHub::EventsFor(LiveStream& stream, std::chrono::steady_clock::time_point now) {
  std::string text;
  for (LiveStream::Page& page : stream.Pages()) {
    if (page.reloading) continue;
    const auto since = std::exchange(page.told_until, now);
    LiveRegistry::Told told;
    for (const auto& [path, at] : settling_.Changes()) {
      if (at > since) registry_.Tell(page.key, path, told);
      if (told.reload) break;
    }
    if (told.reload) {
      page.reloading = true;
      text += Live_ReloadEvent(page.key);
    } else if (!told.sheets.empty()) {
      text += Live_SheetsEvent(page.key, told.sheets);
    }
  }
  return text;
}

// After a break (the machine slept, the server started again), a page is
// told to reload when a file it depends on (or its own path, when nothing
// more is known of it) changed after it last heard from the server.
bool LiveHub::ChangedSince(const std::wstring& key, int64_t since_ms) const {
  std::vector<std::wstring> paths = registry_.FilesOf(key);
  if (paths.empty()) {
    if (const auto inside = Inside(MappedPath(key))) paths.push_back(*inside);
  }
  return std::any_of(paths.begin(), paths.end(), [&](const std::wstring& path) {
    platform::FileStatus status;
    return platform::QueryStatus(path, status) != 0 || ChangedMs(status) > since_ms;
  });
}

std::wstring LiveHub::MappedPath(const std::wstring& key) const {
  if (key == L".") return root_;
  return root_ + L"/" + (key.ends_with(L'/') ? key.substr(0, key.size() - 1) : key);
}

// A page this server never answered (it was started again while the page
// stayed open) is known by its path, until it loads again.
void LiveHub::Recall(const std::wstring& key) {
  if (registry_.ServedAt(key)) return;
  const bool index = key == L"." || key.ends_with(L'/');
  const std::wstring mapped = MappedPath(key);
  PageServed(key, index ? std::wstring() : mapped, index ? mapped : std::wstring());
}

// ---- streams ----------------------------------------------------------------------------------

bool LiveHub::Full() const { return streams_.size() >= kLiveStreams; }

void LiveHub::Adopt(Socket socket, const std::wstring& key) {
  Adopt(std::move(socket), std::vector<LiveStreamPage>{{key, std::nullopt}});
}

void LiveHub::Adopt(Socket socket, std::vector<LiveStreamPage> asked) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<LiveStream::Page> pages;
  std::string catch_up;
  for (const LiveStreamPage& page : asked) {
    const bool twice = std::any_of(pages.begin(), pages.end(),
                                   [&](const LiveStream::Page& known) { return known.key == page.key; });
    if (twice) continue;
    if (page.since_ms) Recall(page.key);
    Apply(registry_.Open(page.key));
    const auto served = registry_.ServedAt(page.key);
    pages.push_back({page.key, served.value_or(now), false});
    // A page that has not heard from us yet may have missed a change made
    // after it was sent, while nothing watched its files: the status of its
    // files says so.
    std::optional<int64_t> since = page.since_ms;
    if (!since && served) {
      since = NowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(now - *served).count();
    }
    if (page.since_ms) pages.back().told_until = now;
    if (since && ChangedSince(page.key, *since)) {
      pages.back().reloading = true;
      catch_up += Live_ReloadEvent(page.key);
    }
  }
  const auto stream = std::make_shared<LiveStream>(std::move(socket), std::move(pages),
                                                   limits_.stream_backlog, limits_.stream_stall,
                                                   [this](LiveStream& ended) { Ended(ended); });
  streams_.emplace(stream.get(), stream);
  open_streams_ = streams_.size();
  ResponseHead head = Head_Make(http::status::ok, 11, false, 0, "text/event-stream");
  head.until_close();
  head.insert(http::field::cache_control, "no-store");
  std::string text;
  head.Write(text);
  text += Live_HelloEvent(NowMs()) + catch_up;
  // What changed after a page was sent and before it listened is told now,
  // unless gathered changes are about to be told anyway.
  if (!settling_.Gathering()) text += EventsFor(*stream, now);
  stream->Start(text);
}

void LiveHub::Ended(LiveStream& stream) {
  for (const LiveStream::Page& page : stream.Pages()) Apply(registry_.Close(page.key));
  streams_.erase(&stream);
  open_streams_ = streams_.size();
}

std::set<std::wstring> LiveHub::WatchedFolders() const { return watching_->Folders(); }

}  // namespace leafpress
