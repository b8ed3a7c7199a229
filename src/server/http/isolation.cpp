/*
 * Sorts each request into a kind of isolation. It refuses any WebSocket upgrade and any Origin
 * that is not a loopback name at our own port. After that, the single Sec-Fetch-Site value
 * decides. Same-origin, none or no value at all counts as ours. Same-site and cross-site are let
 * through only as a top-level GET or HEAD navigation, and anything else is refused.
 */
#include "server/http/isolation.hpp"

#include <boost/beast/core/string.hpp>
#include <charconv>

namespace leafpress {

namespace {

constexpr std::string_view kOurScheme = "http://";

// Beast (1.74) hands out its own string_view.
std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// This compares ASCII letters without regard to case.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return boost::beast::iequals(boost::beast::string_view(a.data(), a.size()),
                               boost::beast::string_view(b.data(), b.size()));
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "websocket", "WebSocket/13", "h2c, websocket": a list of protocols, each
// with an optional version after "/".
bool NamesWebSocket(std::string_view upgrade) {
  while (!upgrade.empty()) {
    const size_t comma = upgrade.find(',');
    const std::string_view protocol = TrimBlanks(upgrade.substr(0, comma));
    // With no "/" the whole name is compared, so "WebSocket/13" and "websocket" both match.
    if (EqualNoCase(protocol.substr(0, protocol.find('/')), "websocket")) return true;
    if (comma == std::string_view::npos) break;
    upgrade.remove_prefix(comma + 1);
  }
  return false;
}

bool AsksForWebSocket(const http::request_header<>& request) {
  // Every Upgrade field is checked, not only the first.
  const auto [first, last] = request.equal_range(http::field::upgrade);
  for (auto field = first; field != last; ++field) {
    if (NamesWebSocket(View(field->value()))) return true;
  }
  return false;
}

bool OriginAllowed(const http::request_header<>& request, uint16_t port) {
  const size_t origins = request.count(http::field::origin);
  // A request without Origin passes here, and Sec-Fetch-Site decides later. Two or more Origin
  // fields are refused.
  if (origins == 0) return true;
  return origins == 1 && Origin_IsOurs(View(request[http::field::origin]), port);
}

bool IsTopLevelNavigation(const http::request_header<>& request) {
  const bool get_or_head =
      request.method() == http::verb::get || request.method() == http::verb::head;
  // A missing field reads as empty, so a request without Fetch Metadata is never a navigation.
  return get_or_head && View(request["Sec-Fetch-Mode"]) == "navigate" &&
         View(request["Sec-Fetch-Dest"]) == "document";
}

}  // namespace

bool Authority_IsOurs(std::string_view authority, uint16_t port) {
  // The colon plus at most five digits of a 16-bit port fit in eight chars: port 8080 gives
  // ":8080".
  char text[8] = {':'};
  const auto end = std::to_chars(text + 1, text + sizeof text, port).ptr;
  const std::string_view suffix(text, static_cast<size_t>(end - text));
  if (!authority.ends_with(suffix)) return false;
  const std::string_view host = authority.substr(0, authority.size() - suffix.size());
  return host == "127.0.0.1" || host == "[::1]" || EqualNoCase(host, "localhost");
}

bool Origin_IsOurs(std::string_view origin, uint16_t port) {
  if (origin.size() < kOurScheme.size() ||
      !EqualNoCase(origin.substr(0, kOurScheme.size()), kOurScheme)) {
    return false;
  }
  return Authority_IsOurs(origin.substr(kOurScheme.size()), port);
}

// The Origin check comes first: a browser sends it, and no Fetch Metadata,
// with a WebSocket handshake; a page of another site may be served from
// any port of 127.0.0.1, so `same-site` tells us nothing about it.
Isolation Isolation_Decide(const http::request_header<>& request, uint16_t port) {
  if (AsksForWebSocket(request) || !OriginAllowed(request, port)) return Isolation::kRefused;
  const size_t sites = request.count("Sec-Fetch-Site");
  // Without Sec-Fetch-Site, which clients without Fetch Metadata never send, the request counts as
  // ours.
  if (sites == 0) return Isolation::kOurs;
  if (sites > 1) return Isolation::kRefused;
  const std::string_view site = View(request["Sec-Fetch-Site"]);
  if (site == "same-origin" || site == "none") return Isolation::kOurs;
  // Unknown values and repeated fields are refused rather than guessed at.
  if (site != "same-site" && site != "cross-site") return Isolation::kRefused;
  return IsTopLevelNavigation(request) ? Isolation::kForeignNavigation : Isolation::kRefused;
}

}  // namespace leafpress
