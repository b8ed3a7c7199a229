/*
 * Rebuilds the bytes a reply sends by walking the body pieces still left, in order. Memory pieces
 * are appended as they are. File pieces go through CopiedPart, which drives platform::SendFilePart
 * into a local endpoint and reads back what arrived.
 */
#include "support/sent_body.hpp"

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#ifdef _WIN32
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#else
#include <unistd.h>
#endif

#include <algorithm>

#include "platform/file_send.hpp"

namespace leafpress::testing {

namespace {

// `length` bytes of the file from `offset`, as the kernel's copy sends them.
std::string CopiedPart(const platform::FileHandle& file, uint64_t offset, uint64_t length) {
#ifdef _WIN32
  namespace net = boost::asio;
  using tcp = net::ip::tcp;
  net::io_context io;
  // Port 0 lets the system pick a free loopback port; the listening acceptor lets connect complete
  // before accept runs.
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  tcp::socket writer(io);
  tcp::socket reader(io);
  writer.connect(acceptor.local_endpoint());
  acceptor.accept(reader);
  std::string bytes;
  while (length > 0) {
    uint64_t sent = 0;
    // A failure or a zero-byte send ends the loop, so the result can be shorter than asked.
    if (platform::SendFilePart(writer.native_handle(), file, offset, length, sent) != 0 || sent == 0) break;
    length -= sent;
    std::string part(sent, '\0');
    // net::read waits until all `sent` bytes have filled the buffer.
    net::read(reader, net::buffer(part));
    bytes += part;
  }
  return bytes;
#else
  int ends[2];
  if (pipe(ends) != 0) return "<no pipe>";
  // A part at a time, each less than the pipe holds.
  constexpr uint64_t kPart = 32 * 1024;
  std::string bytes;
  while (length > 0) {
    uint64_t sent = 0;
    if (platform::SendFilePart(ends[1], file, offset, std::min(length, kPart), sent) != 0 || sent == 0) break;
    length -= sent;
    std::string part(sent, '\0');
    const ssize_t got = read(ends[0], part.data(), part.size());
    part.resize(got < 0 ? 0 : static_cast<size_t>(got));
    bytes += part;
  }
  close(ends[0]);
  close(ends[1]);
  return bytes;
#endif
}

}  // namespace

std::string SentBody(const Reply& reply) {
  std::string bytes;
  for (const Body::Piece& piece : reply.body.Left()) {
    if (piece.InFile()) {
      bytes += CopiedPart(reply.body.File(), piece.offset, piece.length);
    } else {
      bytes.append(piece.Data(), static_cast<size_t>(piece.length));
    }
  }
  return bytes;
}

}  // namespace leafpress::testing
