#pragma once
// The listener and its connections. One io_context on one thread runs them
// all, so the handler answers one request at a time, in arrival order, and
// nothing is locked. A connection reads a request head, drops its body,
// lets the handler answer, sends the head with a text or small file body in
// one call (a large file streams after it), then reads the next request
// (keep-alive; pipelined requests wait in the read buffer and are answered
// in order). Sends never block: a socket that takes only part waits for
// room while the other connections go on.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "server/answers/request_handler.hpp"
#include "server/live/live_mode.hpp"

namespace leafpress {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Sockets and timers bound to the io_context's own executor type, so that
// no operation calls through a type-erased executor.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using Acceptor = net::basic_socket_acceptor<tcp, Executor>;
using Timer = net::basic_waitable_timer<std::chrono::steady_clock,
                                        net::wait_traits<std::chrono::steady_clock>, Executor>;

// ---- limits -------------------------------------------------------------------------

// Bytes of a request head (request line and fields); past it: 431.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// Fields in one request head; past it: 431.
inline constexpr std::size_t kMaxHeaderFields = 100;
// Bytes of a request body that are read and dropped; past it: 413.
inline constexpr std::uint64_t kMaxBodyBytes = 64ull * 1024 * 1024;
// Open connections. Each may also hold an open file, and the process has
// 1024 descriptors by default. At the limit a new client takes the place of
// the connection that has waited longest for a request (idle, or trickling
// its head); only when every connection is busy answering does accepting
// pause (new clients wait in the listen queue) until one ends.
inline constexpr std::size_t kMaxConnections = 256;
// Connections the system may queue before they are accepted.
inline constexpr int kListenBacklog = 512;
// From the moment a connection waits for a request until its head and body
// are in: bounds an idle keep-alive connection and a client that trickles
// its request (one byte now and then) alike.
inline constexpr std::chrono::seconds kRequestTimeout{30};
// A response that makes no progress for this long is given up: the client
// stopped reading. Reset on every progress, so a long download of a slow
// but steady client is never cut.
inline constexpr std::chrono::seconds kWriteStallTimeout{30};
// After the last response of a connection: how long the unread rest of the
// client's data is drained, so closing does not reset the connection and
// destroy the response before the client has read it.
inline constexpr std::chrono::seconds kLingerTimeout{2};
// Wait before accepting again after accept failed (out of descriptors).
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
// Bytes a request body is read in, to be dropped.
inline constexpr std::size_t kDiscardChunk = 16 * 1024;
// A file body up to this size leaves together with its head, in one send:
// read into a buffer that all connections share (it is used only within one
// send call). A larger file follows its head by the kernel's file-to-socket
// copy, which saves two copies of the bytes; the head then waits for the
// file's first bytes, so both still leave in one packet.
inline constexpr std::size_t kInlineFileBytes = 4 * 1024;
// What is left of a body longer than this is copied through a buffer that
// all connections share, a piece at a time, instead of by the kernel's
// file-to-socket copy: the socket would hold the file's cached pages until
// the client has read them, and on loopback handing those pages between
// the cores costs more than copying the bytes (a 100 MiB body to four
// clients: 1.5 GiB/s by the file-to-socket copy, 2.0 GiB/s copied).
inline constexpr std::uint64_t kCopiedBodyBytes = 1024 * 1024;
// The piece a copied body is read and sent in, and how many sends one
// connection makes in a row while the socket takes each whole (1 MiB of
// pieces).
inline constexpr std::size_t kCopyPieceBytes = 64 * 1024;
inline constexpr std::size_t kPiecesPerTurn = 16;
// Buffers one send gathers at most: the head and the memory pieces after it.
inline constexpr std::size_t kGatheredBuffers = 4;
static_assert(kInlineFileBytes <= kCopyPieceBytes, "one shared buffer holds both");

// ---- the body's next bytes ----------------------------------------------------------

// Where the next bytes of a reply's body come from: its next piece, by
// what that piece is.
enum class BodySource {
  kNone,          // nothing is left to send
  kMemory,        // bytes in memory: text, kept file bytes, a shared page
  kSharedBuffer,  // read into the buffer all connections share: a small
                  // file part whole, or the next piece of a long one
  kFileToSocket,  // the kernel's file-to-socket copy
};

// The source of the body's next bytes. Asked anew before each send, so a
// long file's last MiB goes by the kernel's copy. Memory as it is; a file
// part by what is left of it:
//   text "abc", 1 sent                      => kMemory
//   text "abc", 3 sent, nothing after       => kNone
//   the file's kept bytes, any part left    => kMemory
//   1 .. 4 KiB of the file left             => kSharedBuffer (leaves with the head)
//   4 KiB + 1 .. 1 MiB left                 => kFileToSocket
//   more than 1 MiB left                    => kSharedBuffer (a 64 KiB piece)
BodySource Body_NextSource(const Body& body);

class Listener;
class Session;

// Connections waiting for a request, the longest waiting first.
using WaitingList = std::list<std::weak_ptr<Session>>;

// One client connection.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Socket socket, std::shared_ptr<Listener> listener);
  void Start();
  // Ends the connection to make room for a new one.
  void Shed() { DoAbort(); }

 private:
  void DoRead();
  void ReadHead();
  void ReceiveHead();
  bool ParseHead(boost::beast::error_code& ec);
  boost::beast::error_code AsHeadError(boost::beast::error_code ec) const;
  void OnReadHead(boost::beast::error_code ec);
  void DoReadBody();
  void OnReadBody(boost::beast::error_code ec);
  void OnReadError(boost::beast::error_code ec);
  void DoWrite(Reply reply);
  void DoSend();
  void OnWrite();
  void DoClose();
  void DoLinger();
  void DoAbort();
  void DoHandOver(LiveMode& live, std::vector<LiveStreamPage> pages);
  void StopWaiting();

  // The bytes one send takes: the rest of the head and the body's next
  // bytes, gathered, or the file's next bytes by the kernel's copy.
  struct NextBytes {
    std::array<net::const_buffer, kGatheredBuffers> buffers;
    std::size_t count = 0;    // buffers gathered
    std::uint64_t bytes = 0;  // all that is offered
    bool by_kernel = false;   // the file's next `bytes`, by the file-to-socket copy
    bool more_follows = false;  // a head that waits for the file's first bytes
  };
  // The steps of a send: gather, send, count.
  bool GatherNext(BodySource source, NextBytes& next);
  int SendNext(const NextBytes& next, std::uint64_t& sent);
  void CountSent(std::uint64_t sent);
  bool AllSent() const;

  // One deadline for the step in progress; progress moves it on.
  void SetDeadline(std::chrono::steady_clock::duration from_now);
  void OnDeadline(boost::beast::error_code ec);

  Socket socket_;
  Timer timer_;
  std::chrono::steady_clock::time_point deadline_;
  bool timer_waiting_ = false;
  bool closed_ = false;
  std::shared_ptr<Listener> listener_;
  boost::beast::flat_buffer buffer_;
  std::uint64_t turn_ = 0;  // the turn of the event loop it was last answered in
  std::optional<http::request_parser<http::buffer_body>> parser_;
  Reply reply_;
  // What is left to send: the rest of the head, then the body's pieces
  // (reply_.body moves past what went).
  std::string head_text_;
  std::size_t head_sent_ = 0;
  bool keep_alive_ = false;
  std::optional<WaitingList::iterator> waiting_;  // its place while it waits for a head
  char discard_[kDiscardChunk];
};

// The accepting socket, the site and the count of open connections.
// Sessions hold it, so it outlives them all.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& io, std::wstring folder, std::ostream& console);

  // Binds 127.0.0.1:port (0: any free port) and listens.
  bool Open(uint16_t port, std::string& error);
  uint16_t Port() const { return site_.port; }
  void Start();
  void Stop();

  Site& ServedSite() { return site_; }
  // Live mode, when on: it answers the requests, around the handler.
  LiveMode* Live() const { return live_; }
  void SetLive(LiveMode* live) { live_ = live; }
  // The buffer all connections share for file bytes read to be sent (a
  // small body with its head, a piece of a long body): used only within one
  // send call. kCopyPieceBytes long.
  char* SendBuffer() { return send_buffer_.get(); }
  // Called before a request is answered: begins the turn of the event loop
  // it belongs to, if none is open, and posts the turn's end. The turn ends
  // once the handlers ready to run together are done: console output is
  // flushed then, so it is out before the loop waits and a burst of
  // requests costs one flush, and the open-file cache's status checks are
  // shared within the turn (OpenFileCache::BeginTurn). A connection already
  // answered in the open turn begins a new one. `session_turn` is the
  // connection's own record of the turn it was last answered in.
  void BeginTurn(std::uint64_t& session_turn);
  void SessionEnded();

  // A session begins or ends its wait for a request head.
  WaitingList::iterator WaitBegin(const std::shared_ptr<Session>& session);
  void WaitEnd(WaitingList::iterator place);

 private:
  void DoAccept();
  void OnAccept(boost::beast::error_code ec, Socket socket);
  // Ends the connection that has waited longest for a request; false when
  // none waits.
  bool ShedLongestWaiting();

  net::io_context& io_;
  Acceptor acceptor_;
  Timer retry_timer_;
  std::wstring folder_;
  std::ostream& console_;
  Site site_;
  std::size_t open_connections_ = 0;
  WaitingList waiting_;
  bool accepting_ = false;
  bool stopped_ = false;
  bool in_turn_ = false;
  std::uint64_t turn_ = 0;  // the open or last turn; the first is 1
  std::unique_ptr<char[]> send_buffer_;
  LiveMode* live_ = nullptr;
};

}  // namespace leafpress
