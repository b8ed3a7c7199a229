#pragma once
// A plain loopback socket for attack and fault tests: floods of connections
// that cost one descriptor each, bytes that no HTTP client would send, and
// responses read piece by piece (head first, body later) so a test can act
// between the two. Every wait is bounded.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace leafpress::testing {

class RawConnection {
 public:
  // `receive_buffer`: when above 0, the socket's receive buffer in bytes
  // (the system's least when smaller), for a reader that falls behind soon.
  explicit RawConnection(uint16_t port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    if (receive_buffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
    pollfd ready{fd_, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (errno != EINPROGRESS || poll(&ready, 1, 5000) != 1 ||
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      Close();
    }
  }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }

  // Sends all bytes; false when the server stopped taking them.
  bool Send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno != EAGAIN) return false;
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, 5000) != 1) return false;
    }
    return bytes.empty();
  }

  // The next response head, up to and including its empty line; what came
  // after it stays for the next read. Nothing when none came in time.
  std::optional<std::string> ReadHead(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      const size_t end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string head = pending_.substr(0, end + 4);
        pending_.erase(0, end + 4);
        return head;
      }
      if (!Receive(until)) return std::nullopt;
    }
  }

  // Reads and drops up to `count` body bytes; gives how many came before the
  // server closed or the time ran out.
  uint64_t ReadBody(uint64_t count, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    uint64_t total = 0;
    for (;;) {
      const uint64_t take = std::min<uint64_t>(pending_.size(), count - total);
      pending_.erase(0, take);
      total += take;
      if (total == count || !Receive(until, count - total)) return total;
    }
  }

  // The next `count` bytes, or fewer when the server closed or `timeout`
  // passed first.
  std::string ReadText(size_t count, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (pending_.size() < count && Receive(until)) {
    }
    std::string text = pending_.substr(0, count);
    pending_.erase(0, text.size());
    return text;
  }

  // Everything the server sends until it closes or `timeout` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Receive(until)) {
    }
    return std::exchange(pending_, {});
  }

  // True once a read found the connection closed by the server.
  bool ClosedByServer() const { return closed_by_server_; }

  // Closes with a reset instead of an orderly end.
  void Reset() {
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Appends what arrives next (at most `most` bytes); false on close or
  // when nothing arrives before `until`.
  bool Receive(Clock::time_point until, uint64_t most = 1 << 20) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (fd_ < 0 || left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) {
      return false;
    }
    chunk_.resize(std::min<uint64_t>(most, 1 << 20));
    const ssize_t n = recv(fd_, chunk_.data(), chunk_.size(), 0);
    if (n <= 0) {
      closed_by_server_ = true;
      return false;
    }
    pending_.append(chunk_.data(), static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool closed_by_server_ = false;
  std::string pending_;
  std::vector<char> chunk_;
};

// The Content-Length of a response head; nothing without one.
inline std::optional<uint64_t> ContentLengthOf(const std::string& head) {
  const std::string name = "\r\nContent-Length: ";
  const size_t at = head.find(name);
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(head.substr(at + name.size()));
}

}  // namespace leafpress::testing
