#include "server/program/http_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "platform/file_send.hpp"
#include "server/answers/console_lines.hpp"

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

// ---- the body's next bytes ----------------------------------------------------------

BodySource Body_NextSource(const Body& body) {
  if (body.Empty()) return BodySource::kNone;
  const Body::Piece& next = body.Left().front();
  if (!next.InFile()) return BodySource::kMemory;
  if (next.length <= kInlineFileBytes) return BodySource::kSharedBuffer;
  if (next.length <= kCopiedBodyBytes) return BodySource::kFileToSocket;
  return BodySource::kSharedBuffer;
}

// ---- Session ------------------------------------------------------------------------

Session::Session(Socket socket, std::shared_ptr<Listener> listener)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), listener_(std::move(listener)) {}

void Session::Start() {
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);  // a head and its body leave at once
  socket_.non_blocking(true, ignored);  // no send may block: it gives would_block instead
  DoRead();
}

void Session::DoRead() {
  // The one place where the state of a request is reset.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  parser_->body_limit(kMaxBodyBytes);
  reply_ = Reply{};
  StopWaiting();
  waiting_ = listener_->WaitBegin(shared_from_this());
  SetDeadline(kRequestTimeout);
  // Bytes already here (pipelined) are parsed in a handler of their own, so
  // a long run of pipelined heads never deepens the stack, and the turn of
  // the last answer ends first (a request sent after that answer finds the
  // file as it is then).
  if (buffer_.size() > 0) {
    return net::post(socket_.get_executor(), [self = shared_from_this()] { self->ReadHead(); });
  }
  ReceiveHead();
}

// Parses what the buffer holds; receives more while the head is not whole.
void Session::ReadHead() {
  error_code ec;
  if (ParseHead(ec)) return OnReadHead(ec);
  ReceiveHead();
}

// The event loop's receive: tried at once unless the loop knows the socket
// empty, else made when it becomes readable; either way it completes in a
// handler of its own. (A bare wait for readability would ask the system to
// watch the socket anew each time: one more system call per request.)
void Session::ReceiveHead() {
  const auto room = buffer_.prepare(beast::read_size(buffer_, kMaxHeadBytes));
  socket_.async_read_some(room, [self = shared_from_this()](error_code ec, std::size_t got) {
    if (ec) return self->OnReadHead(self->AsHeadError(ec));
    self->buffer_.commit(got);
    self->ReadHead();
  });
}

// Parses what the buffer holds: true when the head is complete or faulty
// (the fault in `ec`), false when it needs more bytes.
bool Session::ParseHead(error_code& ec) {
  ec = {};
  if (buffer_.size() == 0) return false;
  buffer_.consume(parser_->put(buffer_.data(), ec));
  if (ec != http::error::need_more) return true;
  ec = {};
  return false;
}

// The end of the stream says whether a request was cut short.
error_code Session::AsHeadError(error_code ec) const {
  if (ec != net::error::eof) return ec;
  return parser_->got_some() ? http::error::partial_message : http::error::end_of_stream;
}

void Session::OnReadHead(error_code ec) {
  StopWaiting();
  if (ec) return OnReadError(ec);
  const auto& request = parser_->get();
  if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > kMaxHeaderFields) {
    Console_WriteRefused(listener_->ServedSite(), {request.target().data(), request.target().size()});
    return DoWrite(Request_Refuse(http::status::request_header_fields_too_large));
  }
  // Without chunked as its last coding a body has no end we can find:
  // reading on would take part of it for the next request.
  if (request.count(http::field::transfer_encoding) > 0 && !parser_->chunked()) {
    Console_WriteRefused(listener_->ServedSite(), {request.target().data(), request.target().size()});
    return DoWrite(Request_Refuse(http::status::bad_request));
  }
  if (!parser_->is_done() && WantsContinue(request)) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(socket_, net::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->DoAbort();
                              self->DoReadBody();
                            });
  }
  DoReadBody();
}

void Session::DoReadBody() {
  if (parser_->is_done()) {
    const Request request{std::move(parser_->get().base())};
    listener_->BeginTurn(turn_);
    Site& site = listener_->ServedSite();
    if (LiveMode* live = listener_->Live()) {
      LiveAnswer answer = live->Handle(request, site);
      if (answer.stream_of) return DoHandOver(*live, std::move(*answer.stream_of));
      return DoWrite(std::move(answer.reply));
    }
    return DoWrite(Request_Handle(request, site));
  }
  parser_->get().body().data = discard_;
  parser_->get().body().size = sizeof discard_;
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](error_code ec, std::size_t) {
                     self->OnReadBody(ec);
                   });
}

void Session::OnReadBody(error_code ec) {
  if (ec == http::error::need_buffer) ec = {};  // the chunk is full: drop it, read on
  if (ec) return OnReadError(ec);
  DoReadBody();
}

void Session::OnReadError(error_code ec) {
  if (IsParseError(ec)) {
    const auto target = parser_->get().target();  // empty unless the request line was read
    Console_WriteRefused(listener_->ServedSite(), {target.data(), target.size()});
    return DoWrite(Request_Refuse(RefusalFor(ec)));
  }
  DoAbort();  // the client left, timed out, or the server stops
}

void Session::DoWrite(Reply reply) {
  reply_ = std::move(reply);
  keep_alive_ = reply_.head.keep_alive();
  head_text_.clear();
  reply_.head.Write(head_text_);
  head_sent_ = 0;
  SetDeadline(kWriteStallTimeout);
  DoSend();
}

// Sends what is left, a send at a time: gather the next bytes, send them,
// count what went, then choose what follows. A send the socket took whole is
// followed by the next at once (a head by its file, a piece by the next
// piece), up to kPiecesPerTurn; a send it took in part waits for room, and
// other connections get their turn meanwhile.
void Session::DoSend() {
  bool progressed = false;
  for (std::size_t turn = 0; turn < kPiecesPerTurn; ++turn) {
    NextBytes next;
    if (!GatherNext(Body_NextSource(reply_.body), next)) return DoAbort();
    std::uint64_t sent = 0;
    const int error = SendNext(next, sent);
    if (error != 0 && error != EAGAIN) return DoAbort();
    if (error == 0 && sent == 0) return DoAbort();  // the file ended early: the length cannot be kept
    CountSent(sent);
    if (AllSent()) return OnWrite();
    progressed = progressed || sent > 0;
    if (sent < next.bytes) break;
  }
  if (progressed) SetDeadline(kWriteStallTimeout);
  socket_.async_wait(Socket::wait_write, [self = shared_from_this()](error_code ec) {
    if (ec) return self->DoAbort();
    self->DoSend();
  });
}

// The rest of the head, and the body's next bytes when they are in memory
// (as many memory pieces as one send gathers) or read into the shared
// buffer (read anew for each send, since other connections use that buffer
// meanwhile). Ahead of the kernel's copy the head goes alone, held back for
// the file's first bytes. False when the file ended early.
bool Session::GatherNext(BodySource source, NextBytes& next) {
  const auto add = [&next](const char* data, std::size_t size) {
    next.buffers[next.count++] = net::buffer(data, size);
    next.bytes += size;
  };
  if (head_sent_ < head_text_.size()) {
    add(head_text_.data() + head_sent_, head_text_.size() - head_sent_);
    next.more_follows = source == BodySource::kFileToSocket;
    if (next.more_follows) return true;
  }
  const auto pieces = reply_.body.Left();
  switch (source) {
    case BodySource::kNone:
      return true;
    case BodySource::kMemory:
      for (const Body::Piece& piece : pieces) {
        if (piece.InFile() || next.count == next.buffers.size()) break;
        add(piece.Data(), static_cast<std::size_t>(piece.length));
      }
      return true;
    case BodySource::kSharedBuffer: {
      const Body::Piece& piece = pieces.front();
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, kCopyPieceBytes));
      char* buffer = listener_->SendBuffer();
      std::size_t got = 0;
      const int error = platform::ReadFilePart(reply_.body.File(), piece.offset, buffer, wanted, got);
      if (error != 0 || got < wanted) return false;
      add(buffer, wanted);
      return true;
    }
    case BodySource::kFileToSocket:
      next.by_kernel = true;
      next.bytes = pieces.front().length;
      return true;
  }
  return true;
}

// 0 with what went, EAGAIN when the socket takes nothing now, or an error.
int Session::SendNext(const NextBytes& next, std::uint64_t& sent) {
  sent = 0;
  if (next.by_kernel) {
    std::uint64_t offset = reply_.body.Left().front().offset;  // CountSent moves it on
    return platform::SendFilePart(socket_.native_handle(), reply_.body.File(), offset, next.bytes,
                                  sent);
  }
  error_code ec;
  const int flags = next.more_follows ? platform::kSendMoreFollows : 0;
  sent = socket_.send(std::span<const net::const_buffer>(next.buffers.data(), next.count), flags,
                      ec);
  if (ec == net::error::would_block || ec == net::error::try_again) return EAGAIN;
  return ec ? EIO : 0;
}

// Moves past what went: the head's bytes first, then the body's.
void Session::CountSent(std::uint64_t sent) {
  const std::size_t head_part =
      static_cast<std::size_t>(std::min<std::uint64_t>(sent, head_text_.size() - head_sent_));
  head_sent_ += head_part;
  reply_.body.Consume(sent - head_part);
}

bool Session::AllSent() const { return head_sent_ == head_text_.size() && reply_.body.Empty(); }

void Session::OnWrite() {
  if (!keep_alive_) return DoClose();
  DoRead();
}

void Session::DoClose() {
  error_code ignored;
  socket_.shutdown(Socket::shutdown_send, ignored);
  SetDeadline(kLingerTimeout);
  DoLinger();
}

void Session::DoLinger() {
  socket_.async_read_some(net::buffer(discard_), [self = shared_from_this()](error_code ec,
                                                                             std::size_t) {
    if (ec) return self->DoAbort();  // the client closed its side, or time is up
    self->DoLinger();
  });
}

// The connection becomes a page's live event stream: the live hub takes
// the socket, and the listener counts this connection as ended.
void Session::DoHandOver(LiveMode& live, std::vector<LiveStreamPage> pages) {
  closed_ = true;
  StopWaiting();
  timer_.cancel();
  live.Adopt(std::move(socket_), std::move(pages));
  reply_ = Reply{};
  listener_->SessionEnded();
}

void Session::DoAbort() {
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
  timer_.async_wait([self = shared_from_this()](error_code ec) { self->OnDeadline(ec); });
}

void Session::OnDeadline(error_code ec) {
  if (ec == net::error::operation_aborted) return;
  timer_waiting_ = false;
  if (closed_) return;
  if (std::chrono::steady_clock::now() < deadline_) {  // progress moved the deadline on
    SetDeadline(deadline_ - std::chrono::steady_clock::now());
    return;
  }
  DoAbort();
}

}  // namespace leafpress
