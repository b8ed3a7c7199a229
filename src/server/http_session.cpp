#include "server/http_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "platform/file_send.hpp"

namespace leafpress {

namespace beast = boost::beast;
using beast::error_code;

namespace {

// Errors of the request parser (as against the socket's) are the client's
// fault and get an answer; the rest only end the connection.
bool IsParseError(const error_code& ec) {
  return ec.category() == make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

http::status RefusalFor(const error_code& ec) {
  if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
  if (ec == http::error::body_limit) return http::status::payload_too_large;
  return http::status::bad_request;
}

bool WantsContinue(const http::request<http::buffer_body>& request) {
  return request.version() == 11 && beast::iequals(request[http::field::expect], "100-continue");
}

}  // namespace

// ---- Session ------------------------------------------------------------------------

Session::Session(Socket socket, std::shared_ptr<Listener> listener)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), listener_(std::move(listener)) {}

void Session::Start() {
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);  // a head and its body leave at once
  socket_.non_blocking(true, ignored);  // no send may block: it gives would_block instead
  do_read();
}

void Session::do_read() {
  // The one place where the state of a request is reset.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  parser_->body_limit(kMaxBodyBytes);
  reply_ = Reply{};
  StopWaiting();
  waiting_ = listener_->WaitBegin(shared_from_this());
  SetDeadline(kRequestTimeout);
  http::async_read_header(socket_, buffer_, *parser_,
                          [self = shared_from_this()](error_code ec, std::size_t) {
                            self->on_read_head(ec);
                          });
}

void Session::on_read_head(error_code ec) {
  StopWaiting();
  if (ec) return on_read_error(ec);
  const auto& request = parser_->get();
  if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > kMaxHeaderFields) {
    return do_write(Request_Refuse(http::status::request_header_fields_too_large));
  }
  // Without chunked as its last coding a body has no end we can find:
  // reading on would take part of it for the next request.
  if (request.count(http::field::transfer_encoding) > 0 && !parser_->chunked()) {
    return do_write(Request_Refuse(http::status::bad_request));
  }
  if (!parser_->is_done() && WantsContinue(request)) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(socket_, net::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->do_abort();
                              self->do_read_body();
                            });
  }
  do_read_body();
}

void Session::do_read_body() {
  if (parser_->is_done()) {
    const Request request{std::move(parser_->get().base())};
    Reply reply = Request_Handle(request, listener_->site());
    listener_->ScheduleConsoleFlush();
    return do_write(std::move(reply));
  }
  parser_->get().body().data = discard_;
  parser_->get().body().size = sizeof discard_;
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](error_code ec, std::size_t) {
                     self->on_read_body(ec);
                   });
}

void Session::on_read_body(error_code ec) {
  if (ec == http::error::need_buffer) ec = {};  // the chunk is full: drop it, read on
  if (ec) return on_read_error(ec);
  do_read_body();
}

void Session::on_read_error(error_code ec) {
  if (IsParseError(ec)) return do_write(Request_Refuse(RefusalFor(ec)));
  do_abort();  // the client left, timed out, or the server stops
}

void Session::do_write(Reply reply) {
  reply_ = std::move(reply);
  keep_alive_ = reply_.head.keep_alive();
  if (!reply_.send_body) {
    reply_.text.clear();
    reply_.file.Close();
  }
  if (!reply_.file.IsOpen()) reply_.file_length = 0;
  head_text_.clear();
  reply_.head.Write(head_text_);
  head_sent_ = 0;
  text_sent_ = 0;
  SetDeadline(kWriteStallTimeout);
  do_send();
}

// Sends what is left of the head, the text body and a small file body in one
// call; a large file body follows by do_send_file.
void Session::do_send() {
  std::array<net::const_buffer, 3> buffers;
  std::size_t count = 0;
  if (head_sent_ < head_text_.size()) {
    buffers[count++] = net::buffer(head_text_.data() + head_sent_, head_text_.size() - head_sent_);
  }
  if (text_sent_ < reply_.text.size()) {
    buffers[count++] = net::buffer(reply_.text.data() + text_sent_, reply_.text.size() - text_sent_);
  }
  if (reply_.file_length > 0 && reply_.file_length <= kInlineFileBytes) {
    const auto inline_bytes = static_cast<std::size_t>(reply_.file_length);
    const auto offset = static_cast<std::size_t>(reply_.file_offset);
    if (reply_.file_bytes && reply_.file_bytes->size() >= offset + inline_bytes) {
      buffers[count++] = net::buffer(reply_.file_bytes->data() + offset, inline_bytes);
    } else {
      std::size_t got = 0;
      char* inline_buffer = listener_->SendBuffer();
      const int error = platform::ReadFilePart(reply_.file, reply_.file_offset, inline_buffer,
                                               inline_bytes, got);
      if (error != 0 || got < inline_bytes) return do_abort();  // the length cannot be kept
      buffers[count++] = net::buffer(inline_buffer, inline_bytes);
    }
  }
  if (count == 0) {
    if (reply_.file_length > 0) return do_send_file();
    return on_write();
  }

  error_code ec;
  // A head before a large file is held back for the file's first bytes, which
  // follow at once, so that both leave in one packet.
  const bool file_follows = reply_.file_length > kInlineFileBytes;
  std::size_t sent = socket_.send(std::span<const net::const_buffer>(buffers.data(), count),
                                  file_follows ? platform::kSendMoreFollows : 0, ec);
  if (ec == net::error::would_block || ec == net::error::try_again) {
    sent = 0;
  } else if (ec) {
    return do_abort();
  }

  const std::size_t head_part = std::min(sent, head_text_.size() - head_sent_);
  head_sent_ += head_part;
  sent -= head_part;
  const std::size_t text_part = std::min(sent, reply_.text.size() - text_sent_);
  text_sent_ += text_part;
  sent -= text_part;
  reply_.file_offset += sent;  // the inline file bytes that went
  reply_.file_length -= sent;

  if (head_sent_ == head_text_.size() && text_sent_ == reply_.text.size()) {
    if (reply_.file_length == 0) return on_write();
    if (reply_.file_length > kInlineFileBytes) return do_send_file();
  }
  if (head_part + text_part + sent > 0) SetDeadline(kWriteStallTimeout);
  // The socket took only part: wait until it takes more; other connections
  // get their turn meanwhile (the inline bytes are read again then).
  socket_.async_wait(Socket::wait_write, [self = shared_from_this()](error_code ec) {
    if (ec) return self->do_abort();
    self->do_send();
  });
}

// Sends the next piece of the file body: 0 with what went (nothing when the
// file ended early), EAGAIN when the socket takes nothing now, or an error.
int Session::SendFilePiece(std::uint64_t& sent) {
  sent = 0;
  if (reply_.file_length <= kCopiedBodyBytes) {
    return platform::SendFilePart(socket_.native_handle(), reply_.file, reply_.file_offset,
                                  reply_.file_length, sent);
  }
  char* buffer = listener_->SendBuffer();
  std::size_t got = 0;
  const int error =
      platform::ReadFilePart(reply_.file, reply_.file_offset, buffer, kCopyPieceBytes, got);
  if (error != 0 || got == 0) return error;
  error_code ec;
  sent = socket_.send(net::buffer(buffer, got), 0, ec);
  if (ec == net::error::would_block || ec == net::error::try_again) return EAGAIN;
  if (ec) return EIO;
  reply_.file_offset += sent;
  return 0;
}

void Session::do_send_file() {
  // A copied piece the socket took whole is followed by the next at once,
  // up to kPiecesPerTurn; then, or when the socket is full, other
  // connections get their turn.
  bool progressed = false;
  for (std::size_t piece = 0; piece < kPiecesPerTurn; ++piece) {
    const bool copied = reply_.file_length > kCopiedBodyBytes;
    std::uint64_t sent = 0;
    const int error = SendFilePiece(sent);
    if (error != 0 && error != EAGAIN) return do_abort();
    if (error == 0 && sent == 0) return do_abort();  // the file shrank: the length cannot be kept
    reply_.file_length -= sent;
    if (reply_.file_length == 0) return on_write();
    progressed = progressed || sent > 0;
    if (!copied || sent < kCopyPieceBytes) break;
  }
  if (progressed) SetDeadline(kWriteStallTimeout);
  // Wait until the socket takes more; other connections get their turn.
  socket_.async_wait(Socket::wait_write, [self = shared_from_this()](error_code ec) {
    if (ec) return self->do_abort();
    self->do_send_file();
  });
}

void Session::on_write() {
  if (!keep_alive_) return do_close();
  do_read();
}

void Session::do_close() {
  error_code ignored;
  socket_.shutdown(Socket::shutdown_send, ignored);
  SetDeadline(kLingerTimeout);
  do_linger();
}

void Session::do_linger() {
  socket_.async_read_some(net::buffer(discard_), [self = shared_from_this()](error_code ec,
                                                                             std::size_t) {
    if (ec) return self->do_abort();  // the client closed its side, or time is up
    self->do_linger();
  });
}

void Session::do_abort() {
  if (closed_) return;
  closed_ = true;
  StopWaiting();
  error_code ignored;
  timer_.cancel();
  socket_.close(ignored);
  reply_ = Reply{};
  listener_->SessionEnded();
}

void Session::StopWaiting() {
  if (!waiting_) return;
  listener_->WaitEnd(*waiting_);
  waiting_.reset();
}

void Session::SetDeadline(std::chrono::steady_clock::duration from_now) {
  deadline_ = std::chrono::steady_clock::now() + from_now;
  if (closed_ || (timer_waiting_ && timer_.expiry() <= deadline_)) return;
  // No wait yet, or one that ends too late: (re)start it. A replaced wait
  // completes as aborted and does nothing.
  timer_waiting_ = true;
  timer_.expires_at(deadline_);
  timer_.async_wait([self = shared_from_this()](error_code ec) { self->on_deadline(ec); });
}

void Session::on_deadline(error_code ec) {
  if (ec == net::error::operation_aborted) return;
  timer_waiting_ = false;
  if (closed_) return;
  if (std::chrono::steady_clock::now() < deadline_) {  // progress moved the deadline on
    SetDeadline(deadline_ - std::chrono::steady_clock::now());
    return;
  }
  do_abort();
}

// ---- Listener -----------------------------------------------------------------------

Listener::Listener(net::io_context& io, std::wstring folder, std::ostream& console)
    : io_(io),
      acceptor_(io),
      retry_timer_(io),
      folder_(std::move(folder)),
      console_(console),
      send_buffer_(std::make_unique<char[]>(kCopyPieceBytes)) {}

bool Listener::Open(uint16_t port, std::string& error) {
  error_code ec;
  const tcp::endpoint endpoint{net::ip::address_v4::loopback(), port};
  acceptor_.open(endpoint.protocol(), ec);
#ifdef _WIN32
  // There SO_REUSEADDR would let this socket take a port another one listens
  // on; this option refuses to share the port at all.
  using exclusive_address_use = net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  if (!ec) acceptor_.set_option(exclusive_address_use(true), ec);
#else
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(kListenBacklog, ec);
  if (ec) {
    error = ec.message();
    error_code ignored;
    acceptor_.close(ignored);
    return false;
  }
  site_ = Site_Make(folder_, acceptor_.local_endpoint().port(), console_);
  return true;
}

void Listener::Start() { do_accept(); }

void Listener::Stop() {
  stopped_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  retry_timer_.cancel();
}

void Listener::do_accept() {
  if (accepting_ || stopped_) return;
  if (open_connections_ >= kMaxConnections && waiting_.empty()) return;
  accepting_ = true;
  acceptor_.async_accept(io_, [self = shared_from_this()](error_code ec, Socket socket) {
    self->on_accept(ec, std::move(socket));
  });
}

void Listener::on_accept(error_code ec, Socket socket) {
  accepting_ = false;
  if (stopped_) return;
  if (ec) {  // out of descriptors, most likely: wait for some to come free
    retry_timer_.expires_after(kAcceptRetryDelay);
    retry_timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->do_accept();
    });
    return;
  }
  if (open_connections_ >= kMaxConnections && !ShedLongestWaiting()) {
    socket.close(ec);  // every connection became busy meanwhile
    return do_accept();
  }
  ++open_connections_;
  std::make_shared<Session>(std::move(socket), shared_from_this())->Start();
  do_accept();
}

bool Listener::ShedLongestWaiting() {
  while (!waiting_.empty()) {
    const std::shared_ptr<Session> session = waiting_.front().lock();
    if (!session) {
      waiting_.pop_front();
      continue;
    }
    session->Shed();  // leaves the list as it ends
    return true;
  }
  return false;
}

WaitingList::iterator Listener::WaitBegin(const std::shared_ptr<Session>& session) {
  return waiting_.insert(waiting_.end(), session);
}

void Listener::WaitEnd(WaitingList::iterator place) { waiting_.erase(place); }

void Listener::SessionEnded() {
  --open_connections_;
  do_accept();
}

void Listener::ScheduleConsoleFlush() {
  if (flush_pending_) return;
  flush_pending_ = true;
  net::post(io_, [self = shared_from_this()] {
    self->flush_pending_ = false;
    self->console_.flush();
  });
}

}  // namespace leafpress
