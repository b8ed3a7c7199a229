#pragma once
// The request handler: a plain function from a request head to a reply,
// free of sockets, so all of it can be tested without a network.
//
// Order of decisions for one request:
//   1. write the raw target and the mapped path to the console;
//   2. HTTP version (1.0 and 1.1 only: else 505), Host (127.0.0.1:port or
//      localhost:port: else 400), the resource isolation policy (another
//      site may only navigate to a page, GET or HEAD: else 403), target
//      form (else 400);
//   3. the target's path: query dropped, decoded, NUL refused (400), dot
//      segments resolved, rising above the served folder refused (404);
//   4. the path resolved with its links: outside the served folder is
//      "not found" (404); nothing outside is ever opened or listed. The
//      quick ways: a file kept open since an earlier request while its path
//      still leads to it (server/open_file_cache.hpp), or the path opened
//      below the open served folder in one step that refuses to leave it;
//      whatever those refuse is decided the slow way, by the resolved path;
//   5. opened, then its status taken from the open file: a regular file is
//      sent; a folder named without its final slash is redirected (301);
//      everything else gets the folder index page.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http.hpp>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_send.hpp"
#include "server/answers/index_store.hpp"
#include "server/answers/open_file_cache.hpp"
#include "server/http/response_head.hpp"
#include "server/http/target_path.hpp"

namespace leafpress {

namespace http = boost::beast::http;

class LiveHub;

// What a request target alone decides, made once for a target and then
// remembered: the two console lines, the path it names and that path below
// the served folder.
struct ResolvedTarget {
  std::string console_lines;
  TargetPath path;
  std::wstring relative;  // Target_RelativePath of path
};

// Heterogeneous lookup: a target is looked up as it stands in the request.
struct TargetHash {
  using is_transparent = void;
  size_t operator()(std::string_view target) const { return std::hash<std::string_view>{}(target); }
};

// A page with the live script, made from the bytes the open-file cache
// keeps of its file, with the texts of its validators. It answers while the
// cache still gives those same bytes (the same object, which a new version
// of the file never is).
struct LivePage {
  std::weak_ptr<const std::string> from;
  std::shared_ptr<const std::string> page;
  std::string etag;
  std::string last_modified;
};

// What the handler knows of the site it serves.
struct Site {
  std::wstring folder;         // the served folder, joined to targets as given
  std::wstring resolved_root;  // the folder with its links resolved; empty if missing
  platform::FileHandle root;   // that folder, open: the quick way to open paths below it
  std::unique_ptr<OpenFileCache> open_files;  // files kept open between requests
  uint16_t port = 0;
  int32_t index_counter = 0;   // index pages made so far; the first one uses 1
  std::unique_ptr<IndexStore> index_store;  // keeps them in the work folder
  std::ostream* console = nullptr;  // two lines per request go here
  std::string console_folder;       // the folder as the console shows it
  LiveHub* live = nullptr;  // live mode (--live): pages get a script, files are watched
  // Targets asked for lately, at most kRememberedTargets.
  std::unordered_map<std::string, ResolvedTarget, TargetHash, std::equal_to<>> targets;
  // Live pages made lately, by the path below the served folder, at most
  // kRememberedLivePages.
  std::unordered_map<std::wstring, LivePage> live_pages;
};

// Targets remembered at most; past it, all are forgotten and remembering
// starts anew. Longer targets are not remembered, so what is remembered
// stays small (well under a megabyte) whatever clients ask for.
inline constexpr std::size_t kRememberedTargets = 256;
inline constexpr std::size_t kRememberedTargetBytes = 256;
// Live pages remembered at most, past it all are forgotten: as many as the
// open-file cache keeps files, each at most its kept bytes and the script.
inline constexpr std::size_t kRememberedLivePages = OpenFileCache::kMaxFiles;

// A site for a folder and the port it is served on.
Site Site_Make(const std::wstring& folder, uint16_t port, std::ostream& console);

// The answer to one request. The body is the text, or, when the file is
// open or its bytes are held, `file_length` bytes of the file from
// `file_offset`.
struct Reply {
  ResponseHead head;  // its Content-Length gives the body's length
  std::string text;
  platform::FileHandle file;
  // The whole file, when the cache kept it; or an index page that its
  // store still writes (no file then).
  std::shared_ptr<const std::string> file_bytes;
  uint64_t file_offset = 0;
  uint64_t file_length = 0;
  bool send_body = true;  // false for HEAD, 304 and 416: the head alone
  // Live mode: the connection becomes the event stream of this page (the
  // head is not sent; the live hub takes the connection).
  bool live_stream = false;
  std::string live_query;  // the event stream's query: its pages (Live_StreamPages)
};

// Every response head is made here: status, version, Connection, Date and
// Content-Length, and Content-Type unless it is empty. Callers add further
// fields with insert, each field once.
ResponseHead Head_Make(http::status status, unsigned version, bool keep_alive,
                       uint64_t content_length, std::string_view content_type);

// A request as the handler sees it: the head; the body has been dropped.
using Request = http::request<http::empty_body>;

// The reply to one request.
Reply Request_Handle(const Request& request, Site& site);

// The reply to a request that could not be read (malformed: 400; head too
// large: 431; body too large: 413). It closes the connection.
Reply Request_Refuse(http::status status);

}  // namespace leafpress
