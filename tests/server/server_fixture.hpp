#pragma once
// End-to-end helpers: a loopback client with a deadline on every step, the
// server run in this process on a free port, and the built program run as
// a child process. Nothing here waits without a bound.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/program/web_server.hpp"
#ifndef _WIN32
#include "server/program_runner.hpp"
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace leafpress::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// "GET /a.htm HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n<extra>\r\n"
inline std::string RequestText(const std::string& target, uint16_t port,
                               const std::string& extra = "", const std::string& method = "GET",
                               const std::string& version = "1.1") {
  return method + " " + target + " HTTP/" + version + "\r\nHost: 127.0.0.1:" +
         std::to_string(port) + "\r\n" + extra + "\r\n";
}

using Response = http::response<http::string_body>;

// One connection to 127.0.0.1:port. Every step gives up after `timeout`.
class TestClient {
 public:
  explicit TestClient(uint16_t port, std::chrono::seconds timeout = 20s)
      : stream_(io_), timeout_(timeout) {
    stream_.expires_after(timeout_);
    stream_.async_connect(tcp::endpoint{net::ip::address_v4::loopback(), port},
                          [this](beast::error_code ec) { error_ = ec; });
    Run();
  }

  bool Connected() const { return stream_.socket().is_open() && !error_; }
  beast::error_code LastError() const { return error_; }

  bool Send(const std::string& bytes) {
    stream_.expires_after(timeout_);
    net::async_write(stream_, net::buffer(bytes),
                     [this](beast::error_code ec, std::size_t) { error_ = ec; });
    Run();
    return !error_;
  }

  // The next response; nothing when none could be read. `head_only` for the
  // answer to HEAD (no body follows it).
  std::optional<Response> Read(bool head_only = false) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.skip(head_only);
    stream_.expires_after(timeout_);
    http::async_read(stream_, buffer_, parser,
                     [this](beast::error_code ec, std::size_t) { error_ = ec; });
    Run();
    if (error_) return std::nullopt;
    return parser.release();
  }

  // Reads a response body of `expected_length` bytes straight from the
  // socket without keeping it; gives the count read.
  uint64_t ReadAndDropBody(uint64_t expected_length) {
    http::response_parser<http::empty_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(timeout_);
    http::async_read_header(stream_, buffer_, parser,
                            [this](beast::error_code ec, std::size_t) { error_ = ec; });
    Run();
    if (error_ || parser.content_length() != expected_length) return 0;
    uint64_t total = buffer_.size();  // body bytes that came with the head
    buffer_.consume(buffer_.size());
    std::vector<char> chunk(4 << 20);
    while (total < expected_length) {
      std::size_t got = 0;
      stream_.expires_after(timeout_);
      stream_.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
        error_ = ec;
        got = n;
      });
      Run();
      total += got;
      if (error_) break;
    }
    return total;
  }

  // True when the server has closed the connection (nothing more to read).
  bool ServerClosed() {
    char byte = 0;
    stream_.expires_after(timeout_);
    stream_.async_read_some(net::buffer(&byte, 1),
                            [this](beast::error_code ec, std::size_t) { error_ = ec; });
    Run();
    return error_ == net::error::eof || error_ == net::error::connection_reset;
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  void Run() {
    io_.restart();
    io_.run();
  }

  net::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::chrono::seconds timeout_;
  beast::error_code error_;
};

// Text written to a stream, readable from another thread while it is
// written.
class SharedText : public std::streambuf {
 public:
  std::string Text() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(bytes, static_cast<std::size_t>(count));
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The server, run on a thread of this process on a port the system picks.
class RunningServer {
 public:
  // `live`: in live mode (--live), with these limits.
  explicit RunningServer(const std::wstring& folder, bool live = false, LiveLimits limits = {})
      : server_(folder, 0, console_) {
    server_.SetLive(live, std::move(limits));
    std::string error;
    bound_ = server_.Bind(error);
    if (bound_) thread_ = std::thread([this] { server_.Run(); });
  }
  ~RunningServer() { Stop(); }

  bool Bound() const { return bound_; }
  uint16_t Port() const { return server_.Port(); }
  std::size_t LiveStreams() const { return server_.LiveStreams(); }

  // What the server has written to its console so far (from any thread).
  std::string Console() const { return console_text_.Text(); }

  // Stops the server and gives what it wrote to its console.
  std::string Stop() {
    if (thread_.joinable()) {
      server_.Stop();
      thread_.join();
    }
    return Console();
  }

 private:
  SharedText console_text_;
  std::ostream console_{&console_text_};
  Server server_;
  bool bound_ = false;
  std::thread thread_;
};

#ifndef _WIN32
// The built program serving a folder, its standard output read through a
// pipe. Ended (by its own process id) when the object goes.
class RunningProgram {
 public:
  explicit RunningProgram(const std::string& folder) {
    // The port comes from the tick count, so another test's program may hold
    // it; then the program ends at once and a later tick is tried.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
      // The program opens its address in a browser: "true" stands in for one.
      run_.emplace(std::vector<std::string>{folder}, "", "", std::vector<std::string>{"BROWSER=true"});
      const std::string line = ReadLine(10s);
      // "http://127.0.0.1:PORT/", and for a file its page after the "/".
      const std::string prefix = "http://127.0.0.1:";
      if (line.starts_with(prefix) && line.find('/', prefix.size()) != std::string::npos) {
        port_ = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));
        address_line_ = line;
      } else {
        End();
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + attempt * 13));
      }
    }
  }
  ~RunningProgram() { End(); }

  uint16_t Port() const { return port_; }
  pid_t Pid() const { return run_ ? run_->Pid() : -1; }
  const std::string& AddressLine() const { return address_line_; }

  // The next line of standard output, "" when none comes in time.
  std::string ReadLine(std::chrono::milliseconds timeout = 5s) {
    return run_ ? run_->ReadLine(timeout).value_or("") : "";
  }

  // A line of /proc/PID/status in KiB ("VmHWM", "VmRSS"); -1 when absent.
  long StatusKiB(const std::string& name) const {
    std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
  }

 private:
  // Asks the program to stop, as a terminal would; it is killed after five seconds.
  void End() {
    if (!run_) return;
    run_->Signal(SIGTERM);
    run_->Wait(5s);
    run_.reset();
  }

  std::optional<ProgramRun> run_;
  uint16_t port_ = 0;
  std::string address_line_;
};
#endif  // _WIN32

}  // namespace leafpress::testing
