// Live event streams on real connections: the cap, what a stream gets, and
// that streams leave the listener's connections alone.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "server/live_hub.hpp"
#include "server/raw_connection.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;

// Builds the request that opens an events stream; `page` goes into the query as given, so callers
// pass it already percent-encoded, as "%2Fpage.htm" for /page.htm. Every stream request in these
// tests carries the same three Sec-Fetch headers.
std::string EventsRequest(uint16_t port, const std::string& page) {
  return testing::RequestText("/.leafpress-live/events?page=" + page, port,
                              "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"
                              "Sec-Fetch-Dest: empty\r\n");
}

TEST(LiveStreams, AtMostTheCapThenRefusedAndClosed) {
  scratch::ScratchFolder scratch;
  scratch.Write("site/page.htm", "<body>page</body>");
  testing::RunningServer server(scratch.Text("site"), true);
  ASSERT_TRUE(server.Bound());
  const uint16_t port = server.Port();

  std::vector<std::unique_ptr<testing::RawConnection>> streams;
  // Opens exactly kLiveStreams streams and keeps each one in `streams`, so none of them closes
  // before the extra one is tried. Each must answer 200 with text/event-stream and no
  // Content-Length, since a stream has no known end.
  for (std::size_t i = 0; i < kLiveStreams; ++i) {
    auto stream = std::make_unique<testing::RawConnection>(port);
    ASSERT_TRUE(stream->Send(EventsRequest(port, "%2Fpage.htm")));
    const auto head = stream->ReadHead(5000ms);
    ASSERT_TRUE(head) << i;
    EXPECT_TRUE(head->starts_with("HTTP/1.1 200 OK\r\n")) << *head;
    EXPECT_NE(head->find("Content-Type: text/event-stream\r\n"), std::string::npos);
    EXPECT_EQ(head->find("Content-Length"), std::string::npos);
    streams.push_back(std::move(stream));
  }

  // The stream one past the cap is answered with a 503 and Connection: close rather than being
  // held open.
  testing::RawConnection one_more(port);
  ASSERT_TRUE(one_more.Send(EventsRequest(port, "%2Fpage.htm")));
  const auto refused = one_more.ReadHead(5000ms);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("HTTP/1.1 503 ")) << *refused;
  EXPECT_NE(refused->find("Connection: close\r\n"), std::string::npos);

  // The streams are no connections of the listener: others are answered.
  testing::TestClient client(port);
  ASSERT_TRUE(client.Send(testing::RequestText("/page.htm", port)));
  const auto page = client.Read();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result(), testing::http::status::ok);

  // A stream that ends makes room for another.
  streams.pop_back();
  // Dropping one unique_ptr closes that stream, but the server may notice only later, so a new
  // stream is tried up to 50 times with 20 ms pauses between tries. Each try's connection closes
  // at the end of its pass, so a refused try holds no slot.
  bool admitted = false;
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    testing::RawConnection again(port);
    // The send result is not checked here; a failed send shows up as no head and leads to another
    // try.
    again.Send(EventsRequest(port, "%2Fpage.htm"));
    const auto head = again.ReadHead(5000ms);
    admitted = head && head->starts_with("HTTP/1.1 200 ");
    if (!admitted) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(admitted);
}

TEST(LiveStreams, AnEditIsOneReloadEvent) {
  scratch::ScratchFolder scratch;
  scratch.Write("site/page.htm", "<body>page</body>");
  testing::RunningServer server(scratch.Text("site"), true);
  ASSERT_TRUE(server.Bound());
  const uint16_t port = server.Port();
  testing::TestClient client(port);
  ASSERT_TRUE(client.Send(testing::RequestText("/page.htm", port)));
  ASSERT_TRUE(client.Read());

  testing::RawConnection stream(port);
  ASSERT_TRUE(stream.Send(EventsRequest(port, "%2Fpage.htm")));
  ASSERT_TRUE(stream.ReadHead(5000ms));
  // A temporary file renamed over the page, as editors save.
  scratch.Write("site/.page.htm.tmp", "<body>new</body>");
  std::filesystem::rename(scratch::FsPath(scratch.Path("site/.page.htm.tmp")),
                          scratch::FsPath(scratch.Path("site/page.htm")));
  // A reload event is the line "event: reload", an empty data line and a blank line. Its exact
  // bytes are read first; then a one-byte read with a 500 ms limit must return nothing.
  const std::string reload = "event: reload\ndata: \n\n";
  EXPECT_EQ(stream.ReadText(reload.size(), 5000ms), reload);
  EXPECT_EQ(stream.ReadText(1, 500ms), "");  // and nothing more
}

}  // namespace
}  // namespace leafpress
