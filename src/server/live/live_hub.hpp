#pragma once
// Live mode's hub: the four parts of live mode joined, and its entry points
// for the handler and the session.
//   - the registry (live_registry): what each page loaded, and which open
//     pages depend on each file;
//   - the watching (live_watching): the folders open pages need, watched by
//     the system or polled;
//   - the settling (live_settling): bursts of changes gathered into one;
//   - the event streams (live_stream): one per browser, naming its pages.
//
// A page is known by its path below the served folder (its key). What it
// loaded is learnt from the Referer of the requests its document makes (a
// style sheet's and a module's own loads count for the pages that loaded
// them). Only files whose path, links resolved, lies inside the served
// folder are recorded, and only their folders are watched (not
// recursively): a link leading out is never followed.
//
// Each open page with a file changed since it was sent or last told gets
// one event: "css" with the style sheets' paths when only style sheets it
// links changed, else "reload" (a page told to reload is told nothing
// more). An event stream is handed over by its connection after the
// request was answered: it no longer counts as a connection of the
// listener. At most kLiveStreams are open; the handler refuses more (503).
//
// Lifetimes: the parts that wait (the watching, the timer, each stream) are
// kept alive by their own waits, as sessions are; the hub stops them when
// it ends, which lets go of what they were to call.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/live/live_events.hpp"
#include "server/live/live_limits.hpp"
#include "server/live/live_registry.hpp"
#include "server/live/live_settling.hpp"

namespace leafpress {

class LiveStream;
class LiveTimer;
class LiveWatching;

class LiveHub {
 public:
  using Executor = boost::asio::io_context::executor_type;
  using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;

  // `resolved_root`: the served folder with its links resolved.
  LiveHub(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
          std::ostream& console, LiveLimits limits = {});
  ~LiveHub();
  LiveHub(const LiveHub&) = delete;
  LiveHub& operator=(const LiveHub&) = delete;

  // ---- from the handler ----
  // A page with the script was answered: `key` is its path below the served
  // folder, `file` its mapped path; for an index page, `folder` is the
  // listed folder's mapped path and `file` is empty.
  void PageServed(const std::wstring& key, const std::wstring& file, const std::wstring& folder);
  // A file was answered to a request with this Referer (ignored unless it
  // names a page of ours): `key` is its path below the served folder,
  // `file` its mapped path; `stylesheet` when it was asked for as one.
  void Loaded(std::string_view referer, const std::wstring& key, const std::wstring& file,
              bool stylesheet);
  // A page's key, from the Referer field, or nothing when it names no page
  // of this listener.
  std::optional<std::wstring> KeyOfReferer(std::string_view referer) const;
  bool Full() const;
  // Takes the connection of an answered event-stream request for `pages`
  // (Live_StreamPages of its query), or for one page.
  void Adopt(Socket socket, std::vector<LiveStreamPage> pages);
  void Adopt(Socket socket, const std::wstring& key);

  // ---- for tests and numbers ----
  // From any thread.
  std::size_t OpenStreams() const { return open_streams_; }
  // The folders watched (by the system or by polling), resolved.
  std::set<std::wstring> WatchedFolders() const;
  // Feeds a change as the watcher reports it (tests).
  void Changed(const std::wstring& folder, const std::wstring& name);
  const LiveRegistry& Registry() const { return registry_; }

 private:
  std::optional<std::wstring> Inside(const std::wstring& path) const;
  std::optional<std::wstring> FileOf(const std::wstring& key, const std::wstring& mapped) const;
  void Apply(const LiveRegistry::Needs& needs);
  void OnChange(const std::wstring& path, bool whole);
  void AwaitSettling();
  void TellAll();
  // The events a stream is due for the changes since it was last told.
  std::string EventsFor(LiveStream& stream, std::chrono::steady_clock::time_point now);
  // Whether a page's files changed after `since_ms` (the server's clock).
  bool ChangedSince(const std::wstring& key, int64_t since_ms) const;
  void Ended(LiveStream& stream);
  std::wstring MappedPath(const std::wstring& key) const;
  void Recall(const std::wstring& key);

  LiveLimits limits_;
  std::wstring root_;
  uint16_t port_;
  LiveRegistry registry_;
  LiveSettling settling_;
  std::shared_ptr<LiveWatching> watching_;
  std::shared_ptr<LiveTimer> settle_timer_;
  std::unordered_map<LiveStream*, std::shared_ptr<LiveStream>> streams_;
  std::atomic<std::size_t> open_streams_ = 0;
};

}  // namespace leafpress
