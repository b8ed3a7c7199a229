#pragma once
// Live mode around the request handler: it answers the server's own paths
// below "/.leafpress/" (the script, and each page's event stream), gives
// every HTML answer the script, and tells the live hub what each page
// loaded. The handler knows nothing of it.
//
// The reserved paths are matched on the target's decoded path with its dot
// segments resolved, so no spelling ("/%2Eleafpress/", "//.leafpress/",
// "/./.leafpress/", "/.LEAFPRESS/") reaches a real file of that name.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/answers/request_handler.hpp"
#include "server/answers/server_path.hpp"
#include "server/live/live_hub.hpp"

namespace leafpress {

// A page with the live script, made from the bytes the open-file cache
// keeps of its file, with its entity tag. It answers while the cache still
// gives those same bytes (the same object, which a new version of the file
// never is).
struct LivePage {
  std::weak_ptr<const std::string> from;
  std::shared_ptr<const std::string> page;
  std::string etag;
  std::string fields;  // ETag, Last-Modified and Cache-Control, as sent
};

// What live mode makes of a request: a reply, or, for an event-stream
// request, the page whose stream the connection becomes (the session then
// hands its connection over with Adopt).
struct LiveAnswer {
  Reply reply;
  std::optional<std::wstring> stream_of;
};

class LiveMode {
 public:
  LiveMode(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
           std::ostream& console, LiveLimits limits = {});

  LiveAnswer Handle(const Request& request, Site& site);
  // Takes the connection of an answered event-stream request.
  void Adopt(LiveHub::Socket socket, const std::wstring& page) { hub_.Adopt(std::move(socket), page); }
  LiveHub& Hub() { return hub_; }

 private:
  Reply Reserved(const Request& request, const Admitted& admitted, LiveAnswer& answer);
  // Content chosen by the handler, as live mode sends it.
  void Transform(const Request& request, Representation& content, std::string_view origin);
  void MakeLivePage(Representation& content);

  LiveHub hub_;
  // Live pages made lately, by the path below the served folder, at most
  // kRememberedLivePages.
  std::unordered_map<std::wstring, LivePage> pages_;
};

// Live pages remembered at most, past it all are forgotten: as many as the
// open-file cache keeps files, each at most its kept bytes and the script.
inline constexpr std::size_t kRememberedLivePages = OpenFileCache::kMaxFiles;

}  // namespace leafpress
