#pragma once
// The server: a listener on 127.0.0.1 that answers every request with a file
// of the served folder or with a folder index page, for ever.

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "search/search_index.hpp"
#include "server/live/live_limits.hpp"

namespace leafpress {

// Serves `fold` on http://127.0.0.1:port/: writes that address as one line
// to standard output, then answers requests until the process ends. Gives
// false (after a line on standard error) only when the port cannot be had;
// otherwise it never returns.
bool web_server(const std::wstring& fold, uint16_t port);

// The text of a listener string (UTF-8 bytes) up to its first NUL; bytes
// that are no UTF-8 become surrogate-escaped characters.
//   ""        => L""
//   "a\0b"    => L"a"
//   "\xC3\xA9" => L"\u00e9"
std::wstring to_tstring(std::string_view str);

// The listening address of a port.   50123 => "http://127.0.0.1:50123/"
std::wstring Server_Address(uint16_t port);

// The listener, for callers that must stop it (tests) or learn the port it
// got: Bind, then Run until Stop. One thread runs everything.
class Server {
 public:
  // `port` 0 lets the system pick a free port (tests). The two lines of each
  // request go to `console`.
  Server(std::wstring folder, uint16_t port, std::ostream& console = std::cout);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Live mode (before Bind): pages get a script that reloads them when the
  // files they loaded change. `limits`: tests shorten them.
  void SetLive(bool live, LiveLimits limits = {});
  // --site (before Bind): a folder's index.html, clean URLs and real 404s
  // (server/answers/site_routes.hpp).
  void SetSite(bool site);
  // --cross-origin-isolated (before Bind): every answer carries COOP and COEP.
  void SetCrossOriginIsolated(bool isolated);
  // --search (before Bind): the folder's pages indexed once the port is
  // bound, and searched at /.leafpress/search (server/answers/search_routes.hpp).
  // The indexer's lines go to `console` (by default the standard error
  // stream), from its own thread.
  void SetSearch(bool search, search::SearchConsole console = {});
  // Open live event streams (tests; from any thread).
  std::size_t LiveStreams() const;

  // Takes the port on 127.0.0.1; false with a reason when it cannot.
  bool Bind(std::string& error);
  // The port bound (the one asked, or the one the system picked).
  uint16_t Port() const;
  // Answers requests until Stop.
  void Run();
  // Ends Run soon; may be called from any thread.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace leafpress
