#pragma once
// Live mode's state: which files each open page loaded, the watches on
// their folders, and the event streams of the open pages.
//
// A page is known by its path below the served folder (its key). What it
// loaded is learnt from the Referer of the requests its document makes (a
// style sheet's and a module's own loads count for the pages that loaded
// them). Only files whose path, links resolved, lies inside the served
// folder are recorded, and only their folders are watched (not
// recursively): a link leading out is never followed. When the system
// refuses a watch, the files of that folder are checked once a second
// instead (said once on the console).
//
// A finished file (a closed write, a rename onto it) that had not changed
// for kLiveSettle is told at once. Other changes, and what follows within
// kLiveSettle, are gathered until none came for kLiveSettle (at most
// kLiveSettleAtMost): a burst of saves is one change more. Each open page
// with a file changed since it was sent or last told gets one event: "css"
// with the style sheet's path when only style sheets it links changed,
// else "reload" (a page told to reload is told nothing more). An event stream is handed over by
// its connection after the request was answered: it no longer counts as a
// connection of the listener, and its writes never block (a reader that
// falls kLiveStreamBacklog behind, or stalls for kLiveStreamStall, is
// dropped). At most kLiveStreams are open; the handler refuses more (503).

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/folder_watch.hpp"
#include "platform/platform.hpp"
#include "server/live/live_limits.hpp"

namespace leafpress {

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
  // names a page of ours). `url_path` is the target's path part as sent.
  void Loaded(std::string_view referer, const std::wstring& key, const std::wstring& file,
              std::string_view url_path, bool stylesheet);
  // A page's key, from the Referer field, or nothing when it names no page
  // of this listener.
  std::optional<std::wstring> KeyOfReferer(std::string_view referer) const;
  bool Full() const { return streams_.size() >= kLiveStreams; }
  // Takes the connection of an answered event-stream request for page `key`.
  void Adopt(Socket socket, const std::wstring& key);

  // ---- for tests and numbers ----
  // From any thread.
  std::size_t OpenStreams() const { return open_streams_; }
  // The folders watched (by the system or by polling), resolved.
  std::set<std::wstring> WatchedFolders() const;
  // Feeds a change as the watcher reports it (tests).
  void Changed(const std::wstring& folder, const std::wstring& name);

 private:
  struct Load {
    std::wstring file;     // resolved path, inside the served folder
    std::wstring mapped;   // the path it was resolved from
    std::string url_path;  // as requested
    bool stylesheet = false;
  };
  struct Page {
    std::chrono::steady_clock::time_point served_at;
    std::map<std::wstring, Load> loads;  // by the key of what was loaded
    std::optional<std::wstring> listed_folder;  // resolved, for an index page
  };
  struct Stream;

  std::optional<std::wstring> Inside(const std::wstring& path) const;
  std::optional<std::wstring> InsideAgain(const Page& page, const std::wstring& key,
                                          const std::wstring& file) const;
  Page& PageOf(const std::wstring& key);
  // What a page loaded, with what those loaded in turn.
  std::map<std::wstring, const Load*> LoadsOf(const std::wstring& key) const;
  void WatchPage(const std::wstring& key);
  void WatchFolder(const std::wstring& folder);
  void WatchFile(const std::wstring& file);
  void OnChange(std::wstring path, bool whole);
  void WaitToSettle(std::chrono::steady_clock::duration wait);
  void Settle();
  // The events a stream is due for the changes since it was last told.
  std::string EventsFor(Stream& stream, std::chrono::steady_clock::time_point now);
  void Poll();
  void Send(Stream& stream, std::string_view text);
  void Drop(Stream* stream);

  boost::asio::io_context& io_;
  LiveLimits limits_;
  std::wstring root_;
  uint16_t port_;
  std::ostream& console_;
  std::unordered_map<std::wstring, Page> pages_;
  std::list<std::shared_ptr<Stream>> streams_;
  std::atomic<std::size_t> open_streams_ = 0;
  std::unique_ptr<platform::FolderWatch> watch_;
  std::set<std::wstring> watched_;  // folders the system watches
  std::set<std::wstring> polled_;   // folders polled instead
  std::set<std::wstring> watched_files_;  // what open pages loaded (and once did)
  std::map<std::wstring, platform::FileStatus> poll_status_;  // by path: files and polled folders
  bool said_polling_ = false;
  std::map<std::wstring, std::chrono::steady_clock::time_point> changes_;  // by path, the latest
  boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                    boost::asio::wait_traits<std::chrono::steady_clock>, Executor>
      settle_timer_, poll_timer_;
  bool settling_ = false;
  std::chrono::steady_clock::time_point first_change_, last_change_;
  bool polling_ = false;
  std::shared_ptr<bool> alive_;  // the watcher's posts check it
};

}  // namespace leafpress
