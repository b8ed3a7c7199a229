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
#include "server/live/live_hub.hpp"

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

BodySource Body_NextSource(const Reply& reply, std::size_t text_sent) {
  if (text_sent < reply.text.size()) return BodySource::kText;
  if (reply.file_length == 0) return BodySource::kNone;
  if (reply.file_bytes && reply.file_bytes->size() >= reply.file_offset + reply.file_length) {
    return BodySource::kKeptBytes;
  }
  if (reply.file_length <= kInlineFileBytes) return BodySource::kSharedBuffer;
  if (reply.file_length <= kCopiedBodyBytes) return BodySource::kFileToSocket;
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
    return DoWrite(Request_Refuse(http::status::request_header_fields_too_large));
  }
  // Without chunked as its last coding a body has no end we can find:
  // reading on would take part of it for the next request.
  if (request.count(http::field::transfer_encoding) > 0 && !parser_->chunked()) {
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
    Reply reply = Request_Handle(request, listener_->ServedSite());
    if (reply.live_stream) return DoHandOver(*Live_StreamPages(reply.live_query));
    return DoWrite(std::move(reply));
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
  if (IsParseError(ec)) return DoWrite(Request_Refuse(RefusalFor(ec)));
  DoAbort();  // the client left, timed out, or the server stops
}

void Session::DoWrite(Reply reply) {
  reply_ = std::move(reply);
  keep_alive_ = reply_.head.keep_alive();
  if (!reply_.send_body) {
    reply_.text.clear();
    reply_.file.Close();
    reply_.file_bytes.reset();
  }
  if (!reply_.file.IsOpen() && !reply_.file_bytes) reply_.file_length = 0;
  head_text_.clear();
  reply_.head.Write(head_text_);
  head_sent_ = 0;
  text_sent_ = 0;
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
    if (!GatherNext(Body_NextSource(reply_, text_sent_), next)) return DoAbort();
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

// The rest of the head, and the body's next bytes when they are in memory or
// read into the shared buffer (read anew for each send, since other
// connections use that buffer meanwhile). Ahead of the kernel's copy the head
// goes alone, held back for the file's first bytes. False when the file ended
// early.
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
  const auto offset = static_cast<std::size_t>(reply_.file_offset);
  switch (source) {
    case BodySource::kNone:
      return true;
    case BodySource::kText:
      add(reply_.text.data() + text_sent_, reply_.text.size() - text_sent_);
      return true;
    case BodySource::kKeptBytes:
      add(reply_.file_bytes->data() + offset, static_cast<std::size_t>(reply_.file_length));
      return true;
    case BodySource::kSharedBuffer: {
      const std::size_t wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>(reply_.file_length, kCopyPieceBytes));
      char* buffer = listener_->SendBuffer();
      std::size_t got = 0;
      const int error = platform::ReadFilePart(reply_.file, reply_.file_offset, buffer, wanted, got);
      if (error != 0 || got < wanted) return false;
      add(buffer, wanted);
      return true;
    }
    case BodySource::kFileToSocket:
      next.by_kernel = true;
      next.bytes = reply_.file_length;
      return true;
  }
  return true;
}

// 0 with what went, EAGAIN when the socket takes nothing now, or an error.
int Session::SendNext(const NextBytes& next, std::uint64_t& sent) {
  sent = 0;
  if (next.by_kernel) {
    std::uint64_t offset = reply_.file_offset;  // CountSent moves it on
    return platform::SendFilePart(socket_.native_handle(), reply_.file, offset, next.bytes, sent);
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
  sent -= head_part;
  if (text_sent_ < reply_.text.size()) {
    text_sent_ += static_cast<std::size_t>(sent);
    return;
  }
  reply_.file_offset += sent;
  reply_.file_length -= sent;
}

bool Session::AllSent() const {
  return head_sent_ == head_text_.size() && text_sent_ == reply_.text.size() &&
         reply_.file_length == 0;
}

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
void Session::DoHandOver(std::vector<LiveStreamPage> pages) {
  closed_ = true;
  StopWaiting();
  timer_.cancel();
  listener_->ServedSite().live->Adopt(std::move(socket_), std::move(pages));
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

void Listener::Start() { DoAccept(); }

void Listener::Stop() {
  stopped_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  retry_timer_.cancel();
}

void Listener::DoAccept() {
  if (accepting_ || stopped_) return;
  if (open_connections_ >= kMaxConnections && waiting_.empty()) return;
  accepting_ = true;
  acceptor_.async_accept(io_, [self = shared_from_this()](error_code ec, Socket socket) {
    self->OnAccept(ec, std::move(socket));
  });
}

void Listener::OnAccept(error_code ec, Socket socket) {
  accepting_ = false;
  if (stopped_) return;
  if (ec) {  // out of descriptors, most likely: wait for some to come free
    retry_timer_.expires_after(kAcceptRetryDelay);
    retry_timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->DoAccept();
    });
    return;
  }
  if (open_connections_ >= kMaxConnections && !ShedLongestWaiting()) {
    socket.close(ec);  // every connection became busy meanwhile
    return DoAccept();
  }
  ++open_connections_;
  std::make_shared<Session>(std::move(socket), shared_from_this())->Start();
  DoAccept();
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
  DoAccept();
}

void Listener::BeginTurn(std::uint64_t& session_turn) {
  if (in_turn_ && session_turn != turn_) {
    session_turn = turn_;
    return;
  }
  // A connection answered in this turn may ask again as soon as it has the
  // answer (an edit made meanwhile must show): its request begins a turn.
  if (in_turn_ && site_.open_files) site_.open_files->EndTurn();
  ++turn_;
  session_turn = turn_;
  if (site_.open_files) site_.open_files->BeginTurn();
  if (in_turn_) return;  // the end is posted already
  in_turn_ = true;
  net::post(io_, [self = shared_from_this()] {
    self->in_turn_ = false;
    if (self->site_.open_files) self->site_.open_files->EndTurn();
    self->console_.flush();
  });
}

}  // namespace leafpress
