/*
 * Server keeps all its data in a State reached through one pointer. The setters only record
 * options there, and each must be called before Bind. Bind opens a Listener on the port and copies
 * those options onto the listener's site: site routes, cross-origin isolation, search and live
 * mode. Run starts accepting and then runs the io_context on the calling thread. Stop posts work
 * to that context that stops the listener and the context, so Run returns.
 */
#include "server/program/web_server.hpp"

#include <iostream>

#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "server/program/http_session.hpp"
#include "server/answers/search_routes.hpp"
#include "server/live/live_mode.hpp"
#include "text/number_text.hpp"
#include "text/utf8.hpp"

namespace leafpress {

struct Server::State {
  State(std::wstring folder_, uint16_t port_, std::ostream& console_)
      : folder(std::move(folder_)), port(port_), console(console_) {}

  // One thread does all socket work, so the reactor's per-socket locks are
  // left out; posting (Stop, from any thread) stays locked.
  net::io_context io{BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO};
  std::wstring folder;
  uint16_t port;
  std::ostream& console;
  bool live = false;
  bool site = false;
  bool cross_origin_isolated = false;
  bool search = false;
  search::SearchConsole search_console;
  LiveLimits live_limits;
  std::unique_ptr<LiveMode> live_mode;  // outlives the listener and its sessions
  std::shared_ptr<Listener> listener;
};

Server::Server(std::wstring folder, uint16_t port, std::ostream& console)
    : state_(std::make_unique<State>(std::move(folder), port, console)) {
  platform::IgnoreBrokenPipe();
  platform::KeepFreedMemoryForReuse();
}

Server::~Server() {
  // Closing the acceptor and cancelling the retry timer makes pending accept work end with an
  // error; the reset then drops the server's own reference.
  if (state_->listener) state_->listener->Stop();
  state_->listener.reset();
}

bool Server::Bind(std::string& error) {
  // Each Bind makes a new Listener; on failure it is reset again, so Port() gives 0 and Run
  // returns at once.
  state_->listener = std::make_shared<Listener>(state_->io, state_->folder, state_->console);
  if (state_->listener->Open(state_->port, error)) {
    state_->listener->ServedSite().site_routes = state_->site;
    state_->listener->ServedSite().cross_origin_isolated = state_->cross_origin_isolated;
    // Search starts only once the port is bound, on the site's folder; an unset console falls back
    // to standard error lines.
    if (state_->search) {
      Site& site = state_->listener->ServedSite();
      site.search = Search_Start(site.folder, state_->search_console ? state_->search_console
                                                                      : Search_StandardErrorLines());
    }
    if (state_->live) {
      const Site& site = state_->listener->ServedSite();
      // Live mode watches the site's resolved root and is told the bound port, so a port picked by
      // the system (port 0) is the one it knows.
      state_->live_mode = std::make_unique<LiveMode>(state_->io, site.resolved_root, site.port,
                                                     state_->console, state_->live_limits);
      state_->listener->SetLive(state_->live_mode.get());
    }
    return true;
  }
  state_->listener.reset();
  return false;
}

void Server::SetLive(bool live, LiveLimits limits) {
  state_->live = live;
  state_->live_limits = std::move(limits);
}

void Server::SetSite(bool site) { state_->site = site; }

void Server::SetCrossOriginIsolated(bool isolated) { state_->cross_origin_isolated = isolated; }

void Server::SetSearch(bool search, search::SearchConsole console) {
  state_->search = search;
  state_->search_console = std::move(console);
}

std::size_t Server::LiveStreams() const {
  // 0 before Bind, after a failed Bind, or without live mode.
  return state_->live_mode ? state_->live_mode->Hub().OpenStreams() : 0;
}

uint16_t Server::Port() const { return state_->listener ? state_->listener->Port() : 0; }

void Server::Run() {
  if (!state_->listener) return;
  state_->listener->Start();
  // Blocks this thread until the context runs out of work or is stopped.
  state_->io.run();
}

void Server::Stop() {
  // Only posting is done from the caller's thread; the listener is touched on the thread running
  // the context.
  net::post(state_->io, [state = state_.get()] {
    if (state->listener) state->listener->Stop();
    state->io.stop();
  });
}

std::wstring to_tstring(std::string_view str) {
  // With no NUL, find gives npos and substr keeps the whole view.
  return utf8::Decode(str.substr(0, str.find('\0')));
}

std::wstring Server_Address(uint16_t port) {
  return L"http://127.0.0.1:" + To_tstring(port, 10) + L"/";
}

bool web_server(const std::wstring& fold, uint16_t port) {
  Server server(fold, port);
  std::string error;
  if (!server.Bind(error)) {
    std::cerr << "leafpress: cannot listen on 127.0.0.1:" << port << ": " << error << std::endl;
    return false;
  }
  std::cout << utf8::Encode(Server_Address(server.Port())) << std::endl;
  for (;;) server.Run();  // Run ends only on Stop, which nothing here calls
}

}  // namespace leafpress
