/*
 * Writes to one event stream without blocking. Send tries a direct send and keeps what the socket
 * did not take in pending_. WaitForRoom waits for the socket to take more, with a stall timer. End
 * closes the stream once and calls the owner's callback, which Stop clears first.
 */
#include "server/live/live_stream.hpp"

#include "server/live/live_limits.hpp"

namespace leafpress {

namespace net = boost::asio;
using boost::system::error_code;

LiveStream::LiveStream(Socket socket, std::vector<Page> pages, std::size_t backlog,
                       std::chrono::milliseconds stall, std::function<void(LiveStream&)> on_end)
    : socket_(std::move(socket)),
      pages_(std::move(pages)),
      backlog_(backlog),
      stall_(stall),
      on_end_(std::move(on_end)),
      stall_timer_(socket_.get_executor()) {
  error_code ignored;
  socket_.set_option(net::socket_base::send_buffer_size(kLiveStreamSendBuffer), ignored);
}

void LiveStream::Start(std::string_view head) {
  Send(head);
  // The client sends nothing more; a read ends when it leaves.
  socket_.async_read_some(net::buffer(discard_),
                          [self = shared_from_this()](error_code, std::size_t) { self->End(); });
}

void LiveStream::Send(std::string_view text) {
  if (ended_) return;
  // Past the backlog the reader is dropped rather than more bytes being kept.
  if (pending_.size() + text.size() > backlog_) return End();
  pending_.append(text);
  if (waiting_) return;
  error_code ec;
  const std::size_t sent = socket_.send(net::buffer(pending_), 0, ec);
  if (ec && ec != net::error::would_block && ec != net::error::try_again) return End();
  // On would_block or try_again nothing counts as sent, so pending_ is kept whole.
  pending_.erase(0, ec ? 0 : sent);
  if (!pending_.empty()) WaitForRoom();
}

// The reader is slow: wait for room, but not for ever.
void LiveStream::WaitForRoom() {
  waiting_ = true;
  stall_timer_.expires_after(stall_);
  stall_timer_.async_wait([self = shared_from_this()](error_code ec) {
    if (!ec) self->End();
  });
  socket_.async_wait(Socket::wait_write, [self = shared_from_this()](error_code ec) {
    if (ec || self->ended_) return;
    self->waiting_ = false;
    self->stall_timer_.cancel();
    // pending_ is moved out and cleared first, because Send appends to pending_ and checks its
    // size against backlog_; a moved-from string has no guaranteed contents.
    std::string rest = std::move(self->pending_);
    self->pending_.clear();
    self->Send(rest);
  });
}

void LiveStream::End() {
  if (ended_) return;
  ended_ = true;
  error_code ignored;
  stall_timer_.cancel();
  socket_.close(ignored);
  // The callback is taken out and cleared before the call, so a callback that ends the stream
  // again cannot run twice.
  const auto on_end = std::move(on_end_);
  on_end_ = nullptr;
  if (on_end) on_end(*this);
}

void LiveStream::Stop() {
  on_end_ = nullptr;
  End();
}

}  // namespace leafpress
