#pragma once
// Resource isolation: which requests another site open in the same browser
// may make us answer. A page of any site (another host name, or another
// port of 127.0.0.1: a browser's site ignores the port) can make the
// browser send requests here; it may open a served page by a top-level
// navigation, and nothing else: no script run in its page, no frame, no
// image, no fetch, no WebSocket.
//
// Decided from the request's fields alone, before anything is resolved,
// opened, built or stored, in this order:
//   1. an `Upgrade` naming `websocket` (a handshake: we speak none, and
//      browsers send no Fetch Metadata with it)      => kRefused
//   2. an `Origin` that is not one of ours (`null` included), or two of
//      them                                           => kRefused
//   3. no `Sec-Fetch-Site` (curl, scripts, older browsers) => kOurs
//   4. `Sec-Fetch-Site` twice, or a value we do not know   => kRefused
//   5. `same-origin` (our own pages), `none` (typed, a bookmark, the page
//      the program opens)                             => kOurs
//   6. `same-site`, `cross-site`: a GET or HEAD with `Sec-Fetch-Mode:
//      navigate` and `Sec-Fetch-Dest: document` (a link followed from
//      elsewhere)                                     => kForeignNavigation
//      anything else                                  => kRefused

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <string_view>

namespace leafpress {

namespace http = boost::beast::http;

enum class Isolation {
  kRefused,            // 403, nothing else done
  kOurs,               // answered as always
  kForeignNavigation,  // answered, but another site chose the path
};

// Whether `authority` ("host:port", as in Host or an absolute target) names
// this listener: 127.0.0.1, localhost (ASCII case-insensitive) or [::1],
// each with our port. The one rule for Host and Origin alike.
//   "127.0.0.1:8080", 8080 => true      "LocalHost:8080", 8080 => true
//   "[::1]:8080", 8080     => true      "127.0.0.1", 8080      => false
//   "127.0.0.1:80", 8080   => false     "evil.example:8080"    => false
//   "127.0.0.2:8080"       => false     ""                     => false
bool Authority_IsOurs(std::string_view authority, uint16_t port);

// Whether an `Origin` value names one of our own pages: "http://" (ASCII
// case-insensitive) and an authority of ours, nothing after it.
//   "http://127.0.0.1:8080", 8080   => true
//   "http://[::1]:8080", 8080       => true
//   "https://127.0.0.1:8080", 8080  => false   (not what we serve)
//   "http://127.0.0.1:8081", 8080   => false   (another local server)
//   "http://127.0.0.1:8080/", 8080  => false   (no origin has a path)
//   "null", 8080                    => false
bool Origin_IsOurs(std::string_view origin, uint16_t port);

// The decision for one request head on our `port` (order above).
Isolation Isolation_Decide(const http::request_header<>& request, uint16_t port);

}  // namespace leafpress
