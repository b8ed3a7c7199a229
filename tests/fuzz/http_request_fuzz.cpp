// Whole requests, as a client would send them on one connection, read with
// the listener's parser and limits and answered by the handler, without a
// socket: every reply head is well formed (no line break in a field, a
// Content-Length that equals the body it announces), nothing from outside
// the served folder is sent, and reading stops where the listener stops.
//
// Input: the bytes a client sends (one request or several, pipelined).

#include <unistd.h>

#include <sstream>

#include "fuzz_support.hpp"
#include "server/program/http_session.hpp"
#include "server/answers/request_handler.hpp"

namespace leafpress::fuzz {
namespace {

namespace beast = boost::beast;

constexpr uint16_t kPort = 50123;
// Requests answered per input: pipelined requests beyond it add nothing new.
constexpr int kMaxRequests = 16;

Site& TheSite() {
  static std::ostringstream console;
  static Site site = Site_Make(Scratch().Text("site"), kPort, console);
  return site;
}

// The body length a reply announces and the length it would send.
void CheckReply(const Reply& reply, bool head_only, std::string_view input) {
  // The head as sent: lines that hold no line break of their own, one
  // Content-Length among them, and an empty line at the end.
  std::string text;
  reply.head.Write(text);
  Require(text.ends_with("\r\n\r\n"), "the head ends in an empty line");
  const std::string_view lines(text.data(), text.size() - 2);
  int lengths = 0;
  for (std::size_t line = 0; line < lines.size();) {
    const std::size_t end = lines.find("\r\n", line);
    const std::string_view field = lines.substr(line, end - line);
    Require(field.find_first_of("\r\n") == std::string_view::npos, "no line break in a field");
    if (field.starts_with("Content-Length: ")) ++lengths;
    line = end + 2;
  }
  Require(lengths == 1, "every reply has one Content-Length");
  const bool head_alone = head_only || reply.head.result() == http::status::not_modified ||
                          reply.head.result() == http::status::range_not_satisfiable;
  if (head_alone) {
    Require(reply.body.Empty(), "a head alone carries no body");
  } else {
    Require(reply.head[http::field::content_length] == std::to_string(reply.body.Size()),
            "Content-Length equals the body sent");
  }
  if (input.find("SECRET") == std::string_view::npos) {
    Require(Body_Read(reply.body).find(testing::kSecret) == std::string::npos,
            "nothing from outside is sent");
  }
}

// Feeds bytes to the parser until it wants more than there is, finishes a
// part, or fails; gives the bytes it took.
size_t Feed(http::request_parser<http::buffer_body>& parser, std::string_view bytes,
            bool until_head, beast::error_code& ec) {
  static char discard[kDiscardChunk];
  size_t used = 0;
  for (;;) {
    if (until_head ? parser.is_header_done() : parser.is_done()) return used;
    if (!until_head) {
      parser.get().body().data = discard;
      parser.get().body().size = sizeof discard;
    }
    const size_t took = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += took;
    if (ec == http::error::need_buffer) ec = {};  // the chunk is full: drop it, go on
    if (ec) return used;
    if (took == 0 && used == bytes.size()) {
      // All bytes are in: the end of the stream tells a complete body (one
      // that runs to the end) from one that was cut.
      parser.put_eof(ec);
      return used;
    }
  }
}

void Serve(std::string_view input) {
  std::string_view rest = input;
  for (int answered = 0; answered < kMaxRequests && !rest.empty(); ++answered) {
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
    parser.body_limit(kMaxBodyBytes);
    beast::error_code ec;
    size_t used = Feed(parser, rest, true, ec);
    if (ec) return;  // refused or cut: the connection ends with this reply
    const auto& head = parser.get();
    if (static_cast<size_t>(std::distance(head.begin(), head.end())) > kMaxHeaderFields) return;
    if (head.count(http::field::transfer_encoding) > 0 && !parser.chunked()) return;
    used += Feed(parser, rest.substr(used), false, ec);
    if (ec || !parser.is_done()) return;
    rest.remove_prefix(used);

    const Request request{std::move(parser.get().base())};
    Site& site = TheSite();
    ReuseIndexFile(site);
    const Reply reply = Request_Handle(request, site);
    CheckReply(reply, request.method() == http::verb::head, input);
    if (!reply.head.keep_alive()) return;
  }
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  leafpress::fuzz::Serve(leafpress::fuzz::Bytes(data, size));
  return 0;
}
