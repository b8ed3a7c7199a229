// Live mode and other sites: the event stream listens only for our own
// pages, and the server's own paths are reached in every spelling.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/answers/request_handler.hpp"
#include "server/handler_fixture.hpp"
#include "server/live/live_mode.hpp"
#include "server/live/live_page.hpp"

namespace leafpress {
namespace {

constexpr uint16_t kPort = 50125;

class LiveIsolation : public ::testing::Test {
 protected:
  LiveIsolation() {
    testing::MakeSite(scratch_);
    scratch_.Write("site/page.htm", "<html><body><p>page</p></body></html>");
    site_ = Site_Make(scratch_.Text("site"), kPort, console_);
    mode_ = std::make_unique<LiveMode>(io_, site_.resolved_root, kPort, console_);
  }

  static Request Make(const std::string& target) {
    Request request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
    return request;
  }

  scratch::ScratchFolder scratch_;
  std::ostringstream console_;
  boost::asio::io_context io_;
  Site site_;
  std::unique_ptr<LiveMode> mode_;
};

// A WebSocket handshake to the event stream, from anywhere, is refused: it
// is not adopted as a stream. So is a request of another local server.
TEST_F(LiveIsolation, OnlyOurPagesListen) {
  const std::string ours = "http://127.0.0.1:" + std::to_string(kPort);
  struct Row { const char* why; std::vector<std::pair<std::string, std::string>> fields; };
  const Row rows[] = {
      {"handshake of another site", {{"Upgrade", "websocket"}, {"Origin", "http://localhost:41024"}}},
      {"handshake of ours", {{"Upgrade", "websocket"}, {"Origin", ours}}},
      {"handshake with no Origin", {{"Upgrade", "websocket"}}},
      {"another local server", {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "cors"},
                                {"Sec-Fetch-Dest", "empty"}, {"Origin", "http://127.0.0.1:41024"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Request request = Make("/.leafpress/events?page=%2Fpage.htm");
    for (const auto& [name, value] : row.fields) request.set(name, value);
    const LiveAnswer answer = mode_->Handle(request, site_);
    EXPECT_FALSE(answer.stream_of);
    EXPECT_EQ(answer.reply.head.result(), http::status::forbidden);
  }
  Request own = Make("/.leafpress/events?page=%2Fpage.htm");
  own.set("Sec-Fetch-Site", "same-origin");
  own.set(http::field::origin, ours);
  EXPECT_TRUE(mode_->Handle(own, site_).stream_of);
}

// The reserved prefix is matched on the decoded, normalised path: no
// spelling of it reaches a file of that name in live mode.
TEST_F(LiveIsolation, ReservedPrefixInEverySpelling) {
  scratch_.Write("site/.leafpress/live.js", "a file of the served folder");
  for (const char* target : {"/.leafpress/live.js", "/%2Eleafpress/live.js", "/%2eleafpress/live.js",
                             "//.leafpress/live.js", "/./.leafpress/live.js", "/x/../.leafpress/live.js"}) {
    SCOPED_TRACE(target);
    const Reply reply = mode_->Handle(Make(target), site_).reply;
    EXPECT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Body_Read(reply.body), Live_Script());
  }
}

}  // namespace
}  // namespace leafpress
