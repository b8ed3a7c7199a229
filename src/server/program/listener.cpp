#include "server/program/http_session.hpp"

namespace leafpress {

using boost::beast::error_code;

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
