#pragma once
// One event stream: a connection handed over after its request was read,
// written to without ever blocking, for the pages of one browser.
//
// A reader that falls `backlog` bytes behind, or takes nothing for
// `stall`, is dropped. The stream keeps itself alive through its own waits,
// as a session does; when it ends (the client left, it was dropped, or it
// was stopped) it tells its owner once, then closes.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/live/live_events.hpp"

namespace leafpress {

class LiveStream : public std::enable_shared_from_this<LiveStream> {
 public:
  using Executor = boost::asio::io_context::executor_type;
  using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;
  using Clock = std::chrono::steady_clock;

  // What the stream has told one of its pages.
  struct Page {
    std::wstring key;
    Clock::time_point told_until;  // changes until then are shown or told
    bool reloading = false;        // told to reload: the page is leaving
  };

  LiveStream(Socket socket, std::vector<Page> pages, std::size_t backlog,
             std::chrono::milliseconds stall, std::function<void(LiveStream&)> on_end);

  // Sends the head and starts waiting for the client to leave.
  void Start(std::string_view head);
  void Send(std::string_view text);
  // Ends the stream; its owner is told unless it stopped it.
  void End();
  void Stop();

  std::vector<Page>& Pages() { return pages_; }

 private:
  void WaitForRoom();

  Socket socket_;
  std::vector<Page> pages_;
  std::size_t backlog_;
  std::chrono::milliseconds stall_;
  std::function<void(LiveStream&)> on_end_;
  std::string pending_;  // bytes the socket has not taken yet
  bool waiting_ = false;  // for room to write
  bool ended_ = false;
  boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, Executor> stall_timer_;
  char discard_[512];
};

}  // namespace leafpress
