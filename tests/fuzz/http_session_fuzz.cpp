// The listener's connection code itself on any bytes: a session is given one
// end of a socket pair, the input is written to the other end, which is then
// closed for writing. The session must answer and end by itself (no
// deadline needed), and nothing from outside the served folder is sent.
//
// Input: the bytes a client sends on one connection.

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <sstream>

#include "fuzz_support.hpp"
#include "server/program/http_session.hpp"

namespace leafpress::fuzz {
namespace {

constexpr uint16_t kPort = 50123;

// Reads what the server has sent so far without waiting.
void Drain(int peer, std::string& out) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got <= 0) return;
    out.append(chunk, static_cast<size_t>(got));
  }
}

void Serve(std::string_view input) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const int peer = ends[1];

  net::io_context io{1};
  std::ostringstream console;
  auto listener = std::make_shared<Listener>(io, Scratch().Text("site"), console);
  listener->Stop();  // no acceptor: the one session below is all there is
  listener->ServedSite() = Site_Make(Scratch().Text("site"), kPort, console);
  ReuseIndexFile(listener->ServedSite());

  Socket socket(io);
  boost::system::error_code ec;
  socket.assign(tcp::v4(), ends[0], ec);
  if (ec) {
    close(ends[0]);
    close(peer);
    return;
  }
  std::make_shared<Session>(std::move(socket), listener)->Start();

  // The input may be larger than the socket buffer: write it as the session
  // reads, then close the writing side.
  std::string sent;
  size_t written = 0;
  bool shut = false;
  while (!io.stopped()) {
    if (written < input.size()) {
      const ssize_t put = send(peer, input.data() + written, input.size() - written,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put > 0) written += static_cast<size_t>(put);
      if (put < 0 && errno != EAGAIN) written = input.size();  // the session closed
    } else if (!shut) {
      shutdown(peer, SHUT_WR);
      shut = true;
    }
    io.poll();
    Drain(peer, sent);
  }
  Drain(peer, sent);
  close(peer);

  if (input.find("SECRET") == std::string_view::npos) {
    Require(sent.find(testing::kSecret) == std::string::npos, "nothing from outside is sent");
  }
  Require(sent.empty() || sent.starts_with("HTTP/1."), "the session answers in HTTP");
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  leafpress::fuzz::Serve(leafpress::fuzz::Bytes(data, size));
  return 0;
}
