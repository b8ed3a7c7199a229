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
#include <vector>

#include "server/answers/request_handler.hpp"
#include "server/answers/server_path.hpp"
#include "server/live/live_hub.hpp"

namespace leafpress {


// What live mode makes of a request: a reply, or, for an event-stream
// request, the pages whose stream the connection becomes (the session then
// hands its connection over with Adopt).
struct LiveAnswer {
  Reply reply;
  std::optional<std::vector<LiveStreamPage>> stream_of;
};

class LiveMode {
 public:
  LiveMode(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
           std::ostream& console, LiveLimits limits = {});

  LiveAnswer Handle(const Request& request, Site& site);
  // Takes the connection of an answered event-stream request.
  void Adopt(LiveHub::Socket socket, std::vector<LiveStreamPage> pages) {
    hub_.Adopt(std::move(socket), std::move(pages));
  }
  LiveHub& Hub() { return hub_; }

 private:
  Reply Reserved(const Request& request, const Admitted& admitted, LiveAnswer& answer);
  // Content chosen by the handler, as live mode sends it.
  void Transform(const Request& request, Representation& content);
  // False when the page cannot be read. For a HEAD request nothing is read:
  // the length is all that is sent.
  bool InsertScript(Body& body, bool head_only);

  LiveHub hub_;
  std::shared_ptr<const std::string> script_tag_;  // shared by every page sent
};

}  // namespace leafpress
