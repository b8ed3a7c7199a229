#include "server/live/live_hub.hpp"

#include <boost/asio/post.hpp>
#include <charconv>

#include "platform/file_send.hpp"
#include "server/http/http_date.hpp"
#include "server/http/target_path.hpp"

namespace leafpress {

namespace net = boost::asio;
using boost::system::error_code;

struct LiveHub::Stream {
  explicit Stream(Socket s, std::wstring page_key)
      : socket(std::move(s)), key(std::move(page_key)), stall(socket.get_executor()) {}
  Socket socket;
  std::wstring key;
  std::chrono::steady_clock::time_point told_until;  // changes until then are shown or told
  bool reloading = false;  // told to reload: the page is leaving
  std::string pending;  // bytes the socket has not taken yet
  bool waiting = false;  // for room to write
  decltype(LiveHub::settle_timer_) stall;
  char discard[512];
};

namespace {

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

LiveHub::LiveHub(net::io_context& io, std::wstring resolved_root, uint16_t port,
                 std::ostream& console, LiveLimits limits)
    : io_(io),
      limits_(std::move(limits)),
      root_(std::move(resolved_root)),
      port_(port),
      console_(console),
      settle_timer_(io.get_executor()),
      poll_timer_(io.get_executor()),
      alive_(std::make_shared<bool>(true)) {
  std::weak_ptr<bool> alive = alive_;
  if (!limits_.make_watch) return;
  watch_ = limits_.make_watch(
      [this, alive, executor = io.get_executor()](const std::wstring& folder, const std::wstring& name,
                                                  bool whole) {
        net::post(executor, [this, alive, path = folder + L"/" + name, whole] {
          if (alive.lock()) OnChange(path, whole);
        });
      });
}

LiveHub::~LiveHub() {
  watch_.reset();  // its thread ends first
  alive_.reset();
  for (const auto& stream : streams_) {
    error_code ignored;
    stream->socket.close(ignored);
  }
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
// a page or what it loads; the same file asked for again by the same page
// keeps what was found the first time.
std::optional<std::wstring> LiveHub::InsideAgain(const Page& page, const std::wstring& key,
                                                 const std::wstring& file) const {
  const auto known = page.loads.find(key);
  if (known != page.loads.end() && known->second.mapped == file) return known->second.file;
  return Inside(file);
}

LiveHub::Page& LiveHub::PageOf(const std::wstring& key) {
  if (pages_.size() >= kLivePages && pages_.find(key) == pages_.end()) {
    std::set<std::wstring> open;
    for (const auto& stream : streams_) open.insert(stream->key);
    std::erase_if(pages_, [&](const auto& entry) { return !open.contains(entry.first); });
  }
  return pages_[key];
}

std::optional<std::wstring> LiveHub::KeyOfReferer(std::string_view referer) const {
  char port[8];
  const auto end = std::to_chars(port, port + sizeof port, port_).ptr;
  const std::string port_text(port, end);
  for (const std::string_view host : {"127.0.0.1", "localhost"}) {
    const std::string origin = "http://" + std::string(host) + ":" + port_text;
    if (referer.size() > origin.size() && referer.starts_with(origin) &&
        referer[origin.size()] == '/') {
      const TargetPath path =
          Target_Resolve(Target_DecodePath(Target_PathPart(referer.substr(origin.size()))));
      if (path.fault != TargetFault::kNone) return std::nullopt;
      return Target_RelativePath(path);
    }
  }
  return std::nullopt;
}

void LiveHub::PageServed(const std::wstring& key, const std::wstring& file,
                         const std::wstring& folder) {
  Page& page = PageOf(key);
  page.served_at = std::chrono::steady_clock::now();
  if (!file.empty()) {
    if (const auto resolved = InsideAgain(page, key, file)) {
      page.loads[key] = Load{*resolved, file, {}, false};
    }
  }
  if (!folder.empty()) page.listed_folder = Inside(folder);
  WatchPage(key);
}

void LiveHub::Loaded(std::string_view referer, const std::wstring& key, const std::wstring& file,
                     std::string_view url_path, bool stylesheet) {
  const auto page_key = KeyOfReferer(referer);
  if (!page_key || *page_key == key) return;
  Page& page = PageOf(*page_key);
  if (page.loads.size() >= kLiveLoadsPerPage && !page.loads.contains(key)) return;
  const auto resolved = InsideAgain(page, key, file);
  if (!resolved) return;
  page.loads[key] = Load{*resolved, file, std::string(url_path), stylesheet};
  // Pages already open (or that loaded the referring file) watch it now.
  for (const auto& stream : streams_) {
    if (LoadsOf(stream->key).contains(key)) WatchFile(*resolved);
  }
}

std::map<std::wstring, const LiveHub::Load*> LiveHub::LoadsOf(const std::wstring& key) const {
  std::map<std::wstring, const Load*> loads;
  std::vector<std::wstring> todo{key};
  std::set<std::wstring> seen{key};
  while (!todo.empty()) {
    const auto page = pages_.find(todo.back());
    todo.pop_back();
    if (page == pages_.end()) continue;
    for (const auto& [loaded_key, load] : page->second.loads) {
      loads.emplace(loaded_key, &load);
      if (seen.insert(loaded_key).second) todo.push_back(loaded_key);
    }
  }
  return loads;
}

// ---- watching ---------------------------------------------------------------------------------

void LiveHub::WatchPage(const std::wstring& key) {
  bool open = false;
  for (const auto& stream : streams_) open = open || stream->key == key;
  if (!open) return;
  for (const auto& [loaded_key, load] : LoadsOf(key)) WatchFile(load->file);
  const auto page = pages_.find(key);
  if (page != pages_.end() && page->second.listed_folder) WatchFolder(*page->second.listed_folder);
}

void LiveHub::WatchFile(const std::wstring& file) {
  watched_files_.insert(file);
  WatchFolder(FolderOf(file));
  platform::FileStatus status;
  if (polled_.contains(FolderOf(file)) && !poll_status_.contains(file) &&
      platform::QueryStatus(file, status) == 0) {
    poll_status_[file] = status;
  }
}

void LiveHub::WatchFolder(const std::wstring& folder) {
  if (folder.empty() || watched_.contains(folder) || polled_.contains(folder)) return;
  if (!Target_IsInside(folder, root_)) return;
  if (watch_ && watch_->Watch(folder) == 0) {
    watched_.insert(folder);
    return;
  }
  polled_.insert(folder);
  platform::FileStatus status;
  if (platform::QueryStatus(folder, status) == 0) poll_status_[folder] = status;
  if (!said_polling_) {
    said_polling_ = true;
    console_ << "Live: the system refused to watch a folder; its files are checked once a second\n";
    console_.flush();
  }
  Poll();
}

void LiveHub::Poll() {
  if (polling_) return;
  polling_ = true;
  poll_timer_.expires_after(kLivePollInterval);
  poll_timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_)](error_code ec) {
    if (ec || !alive.lock()) return;
    polling_ = false;
    for (auto& [path, known] : poll_status_) {
      platform::FileStatus now;
      if (platform::QueryStatus(path, now) != 0) now = {};
      if (platform::SameFile(now, known) && platform::SameVersion(now, known)) continue;
      known = now;
      OnChange(path, false);
    }
    Poll();
  });
}

std::set<std::wstring> LiveHub::WatchedFolders() const {
  std::set<std::wstring> folders = watched_;
  folders.insert(polled_.begin(), polled_.end());
  return folders;
}

// ---- changes ----------------------------------------------------------------------------------

void LiveHub::Changed(const std::wstring& folder, const std::wstring& name) {
  OnChange(folder + L"/" + name, false);
}

void LiveHub::OnChange(std::wstring path, bool whole) {
  const auto now = std::chrono::steady_clock::now();
  const auto [change, first] = changes_.try_emplace(std::move(path), now);
  // A lone save shows without waiting; a burst's later saves are gathered.
  const bool at_once = whole && watched_files_.contains(change->first) &&
                       (first || now - change->second >= limits_.settle);
  change->second = now;
  last_change_ = now;
  if (at_once) Settle();
  if (settling_) return;
  settling_ = true;
  first_change_ = now;
  WaitToSettle(limits_.settle);
}

// Changes settle once none came for kLiveSettle, or kLiveSettleAtMost after
// the first: a burst of saves is one change, a steady stream still shows.
void LiveHub::WaitToSettle(std::chrono::steady_clock::duration wait) {
  settle_timer_.expires_after(wait);
  settle_timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_)](error_code ec) {
    if (ec || !alive.lock()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto quiet_until = last_change_ + limits_.settle;
    const auto latest = first_change_ + limits_.settle_at_most;
    if (now < quiet_until && now < latest) return WaitToSettle(std::min(quiet_until, latest) - now);
    settling_ = false;
    Settle();
    std::erase_if(changes_, [&](const auto& change) { return now - change.second > kLiveChangesKept; });
  });
}

void LiveHub::Settle() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<std::shared_ptr<Stream>, std::string>> events;
  for (const auto& stream : streams_) {
    std::string text = EventsFor(*stream, now);
    if (!text.empty()) events.emplace_back(stream, std::move(text));
  }
  for (auto& [stream, text] : events) Send(*stream, text);
}

std::string LiveHub::EventsFor(Stream& stream, std::chrono::steady_clock::time_point now) {
  if (stream.reloading) return {};
  const auto since = std::exchange(stream.told_until, now);
  const auto changed = [&](const std::wstring& path) {
    const auto change = changes_.find(path);
    return change != changes_.end() && change->second > since;
  };
  bool reload = false;
  std::set<std::string> sheets;
  for (const auto& [key, load] : LoadsOf(stream.key)) {
    if (!changed(load->file)) continue;
    if (load->stylesheet && !load->url_path.empty()) {
      sheets.insert(load->url_path);
    } else {
      reload = true;
    }
  }
  // An index page: a name made or removed in its folder, or (when polled)
  // the folder's own change, which stands for its names.
  const auto page = pages_.find(stream.key);
  if (page != pages_.end() && page->second.listed_folder) {
    const std::wstring& folder = *page->second.listed_folder;
    reload = reload || (polled_.contains(folder) && changed(folder));
    for (auto change = changes_.lower_bound(folder + L"/");
         !reload && change != changes_.end() && change->first.starts_with(folder + L"/"); ++change) {
      reload = change->second > since && FolderOf(change->first) == folder;
    }
  }
  if (reload) {
    stream.reloading = true;
    return "event: reload\ndata: \n\n";
  }
  std::string text;
  for (const std::string& sheet : sheets) text += "event: css\ndata: " + sheet + "\n\n";
  return text;
}

// ---- streams ----------------------------------------------------------------------------------

void LiveHub::Adopt(Socket socket, const std::wstring& key) {
  auto stream = std::make_shared<Stream>(std::move(socket), key);
  const auto page = pages_.find(key);
  stream->told_until =
      page != pages_.end() ? page->second.served_at : std::chrono::steady_clock::now();
  error_code ignored;
  stream->socket.set_option(net::socket_base::send_buffer_size(kLiveStreamSendBuffer), ignored);
  streams_.push_back(stream);
  open_streams_ = streams_.size();
  WatchPage(key);
  std::string head = "HTTP/1.1 200 OK\r\nDate: ";
  head += HttpDate_Now(platform::CurrentTime());
  head +=
      "\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Cross-Origin-Resource-Policy: same-origin\r\nConnection: close\r\n\r\n";
  Send(*stream, head);
  // What changed after the page was sent and before it listened is told
  // now, unless gathered changes are about to be told anyway.
  if (!settling_) {
    const std::string missed = EventsFor(*stream, std::chrono::steady_clock::now());
    if (!missed.empty()) Send(*stream, missed);
  }
  // The client sends nothing more; a read ends when it leaves.
  stream->socket.async_read_some(
      net::buffer(stream->discard),
      [this, weak = std::weak_ptr<Stream>(stream), alive = std::weak_ptr<bool>(alive_)](
          error_code, std::size_t) {
        const auto live = weak.lock();
        if (live && alive.lock()) Drop(live.get());
      });
}

void LiveHub::Send(Stream& stream, std::string_view text) {
  if (stream.pending.size() + text.size() > limits_.stream_backlog) return Drop(&stream);
  stream.pending.append(text);
  if (stream.waiting) return;
  error_code ec;
  const std::size_t sent = stream.socket.send(net::buffer(stream.pending), 0, ec);
  if (ec && ec != net::error::would_block && ec != net::error::try_again) return Drop(&stream);
  stream.pending.erase(0, ec ? 0 : sent);
  if (stream.pending.empty()) return;
  // The reader is slow: wait for room, but not for ever.
  stream.waiting = true;
  std::weak_ptr<Stream> weak;
  for (const auto& open : streams_) {
    if (open.get() == &stream) weak = open;
  }
  const auto alive = std::weak_ptr<bool>(alive_);
  stream.stall.expires_after(limits_.stream_stall);
  stream.stall.async_wait([this, weak, alive](error_code ec) {
    const auto live = weak.lock();
    if (!ec && live && alive.lock()) Drop(live.get());
  });
  stream.socket.async_wait(Socket::wait_write, [this, weak, alive](error_code ec) {
    const auto live = weak.lock();
    if (!live || !alive.lock() || ec) return;
    live->waiting = false;
    live->stall.cancel();
    std::string rest = std::move(live->pending);
    live->pending.clear();
    Send(*live, rest);
  });
}

void LiveHub::Drop(Stream* stream) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->get() != stream) continue;
    const std::shared_ptr<Stream> keep = *it;  // its handlers may still be queued
    streams_.erase(it);
    open_streams_ = streams_.size();
    error_code ignored;
    keep->stall.cancel();
    keep->socket.close(ignored);
    return;
  }
}

}  // namespace leafpress
