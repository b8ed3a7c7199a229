// Live event streams on real connections: the cap, what a stream gets, and
// that streams leave the listener's connections alone.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_watch.hpp"
#include "platform/scratch_folder.hpp"
#include "server/live/live_hub.hpp"
#include "server/raw_connection.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;

std::string EventsRequest(uint16_t port, const std::string& page) {
  return testing::RequestText("/.leafpress/events?page=" + page, port,
                              "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"
                              "Sec-Fetch-Dest: empty\r\n");
}

// The next event, up to its empty line; the "hello" every stream begins
// with is passed over.
std::string ReadEvent(testing::RawConnection& stream, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::string event;
  while (!event.ends_with("\n\n") || event.starts_with("event: hello\n")) {
    if (event.ends_with("\n\n")) event.clear();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const std::string next = stream.ReadText(1, std::max(left, 1ms));
    if (next.empty()) return event;
    event += next;
  }
  return event;
}

class LiveStreams : public ::testing::Test {
 protected:
  LiveStreams() { scratch_.Write("site/page.htm", "<body>page</body>"); }

  // A page open in a browser: the site served live, page.htm fetched by
  // client_, then each of `loads` as the page loads them, and the page's
  // event stream_ open.
  void OpenPage(LiveLimits limits = {}, const std::vector<std::string>& loads = {}) {
    server_.emplace(scratch_.Text("site"), true, std::move(limits));
    ASSERT_TRUE(server_->Bound());
    port_ = server_->Port();
    client_.emplace(port_);
    ASSERT_TRUE(client_->Send(testing::RequestText("/page.htm", port_)));
    ASSERT_TRUE(client_->Read());
    const std::string referer = "Referer: http://127.0.0.1:" + std::to_string(port_) + "/page.htm\r\n";
    for (const std::string& load : loads) {
      ASSERT_TRUE(client_->Send(testing::RequestText(load, port_, referer)));
      ASSERT_TRUE(client_->Read());
    }
    stream_.emplace(port_);
    ASSERT_TRUE(stream_->Send(EventsRequest(port_, "%2Fpage.htm")));
    ASSERT_TRUE(stream_->ReadHead(5000ms));
  }

  scratch::ScratchFolder scratch_;
  std::optional<testing::RunningServer> server_;
  uint16_t port_ = 0;
  std::optional<testing::TestClient> client_;
  std::optional<testing::RawConnection> stream_;
};

TEST_F(LiveStreams, AtMostTheCapThenRefusedAndClosed) {
  testing::RunningServer server(scratch_.Text("site"), true);
  ASSERT_TRUE(server.Bound());
  const uint16_t port = server.Port();

  std::vector<std::unique_ptr<testing::RawConnection>> streams;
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
  bool admitted = false;
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    testing::RawConnection again(port);
    again.Send(EventsRequest(port, "%2Fpage.htm"));
    const auto head = again.ReadHead(5000ms);
    admitted = head && head->starts_with("HTTP/1.1 200 ");
    if (!admitted) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(LiveStreams, AnEditIsOneReloadEvent) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  // A temporary file renamed over the page, as editors save.
  scratch_.Write("site/.page.htm.tmp", "<body>new</body>");
  std::filesystem::rename(scratch::FsPath(scratch_.Path("site/.page.htm.tmp")),
                          scratch::FsPath(scratch_.Path("site/page.htm")));
  EXPECT_EQ(ReadEvent(*stream_, 5000ms), "event: reload\ndata: /page.htm\n\n");
  EXPECT_EQ(stream_->ReadText(1, 500ms), "");  // and nothing more
}

// A page changed after it was sent and before its stream opened is told
// to reload as soon as it listens.
TEST_F(LiveStreams, AChangeBeforeThePageListensIsToldWhenItDoes) {
  LiveLimits limits;  // shorter, so that the wait below is short
  limits.settle = 20ms;
  limits.settle_at_most = 100ms;
  ASSERT_NO_FATAL_FAILURE(OpenPage(limits));  // the folder is watched while a page listens

  ASSERT_TRUE(client_->Send(testing::RequestText("/page.htm", port_)));  // a second tab
  ASSERT_TRUE(client_->Read());
  scratch_.Write("site/page.htm", "<body>changed</body>");
  const std::string reload = "event: reload\ndata: /page.htm\n\n";
  EXPECT_EQ(ReadEvent(*stream_, 5000ms), reload);
  // All told; then it listens. The hub gathers what follows a change for a
  // while, and that shows nowhere outside it: twice its longest is past it.
  std::this_thread::sleep_for(2 * limits.settle_at_most);
  testing::RawConnection second(port_);
  ASSERT_TRUE(second.Send(EventsRequest(port_, "%2Fpage.htm")));
  ASSERT_TRUE(second.ReadHead(5000ms));
  EXPECT_EQ(ReadEvent(second, 5000ms), reload);
}

// While no page listens nothing is watched: a page (a file's, an index's)
// changed between its answer and its stream is told by its files' status.
TEST_F(LiveStreams, AChangeWhileNothingWatchedIsToldWhenThePageListens) {
  scratch_.Write("site/list/one.htm", "one");
  testing::RunningServer server(scratch_.Text("site"), true);
  ASSERT_TRUE(server.Bound());
  testing::TestClient client(server.Port());
  for (const char* page : {"/page.htm", "/list/"}) {
    ASSERT_TRUE(client.Send(testing::RequestText(page, server.Port())));
    ASSERT_TRUE(client.Read());
  }
  std::this_thread::sleep_for(20ms);  // past the coarse clock of file times
  scratch_.Write("site/page.htm", "<body>changed</body>");
  scratch_.Write("site/list/two.htm", "two");
  for (const char* page : {"page.htm", "list/"}) {
    SCOPED_TRACE(page);
    testing::RawConnection stream(server.Port());
    ASSERT_TRUE(stream.Send(EventsRequest(server.Port(), std::string("%2F") + page)));
    ASSERT_TRUE(stream.ReadHead(5000ms));
    EXPECT_EQ(ReadEvent(stream, 5000ms), std::string("event: reload\ndata: /") + page + "\n\n");
  }
}

// One stream for the pages of a browser: each event names its page.
TEST_F(LiveStreams, OneStreamForSeveralPages) {
  scratch_.Write("site/other.htm", "<body>other</body>");
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  ASSERT_TRUE(client_->Send(testing::RequestText("/other.htm", port_)));
  ASSERT_TRUE(client_->Read());
  testing::RawConnection both(port_);
  ASSERT_TRUE(both.Send(EventsRequest(port_, "%2Fpage.htm&page=%2Fother.htm")));
  ASSERT_TRUE(both.ReadHead(5000ms));
  scratch_.Write("site/other.htm", "<body>edited</body>");
  EXPECT_EQ(ReadEvent(both, 5000ms), "event: reload\ndata: /other.htm\n\n");
  EXPECT_EQ(ReadEvent(*stream_, 300ms), "");  // page.htm's own stream: nothing
}

// A stream opened again after a break says when the page last heard from
// the server: it is told to reload only if a file changed since.
TEST_F(LiveStreams, AfterABreakOnlyAChangeMeanwhileReloads) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  struct Row {
    const char* name;
    std::string since;
    bool reload;
  };
  const Row rows[] = {
      {"nothing changed since", "99999999999999", false},
      {"changed since", "1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::RawConnection again(port_);
    ASSERT_TRUE(again.Send(EventsRequest(port_, "%2Fpage.htm&since=" + row.since)));
    ASSERT_TRUE(again.ReadHead(5000ms));
    EXPECT_EQ(ReadEvent(again, row.reload ? 5000ms : 300ms),
              row.reload ? "event: reload\ndata: /page.htm\n\n" : "");
  }
}

// A reader that stops taking bytes is dropped, once it is too far behind or
// has taken nothing for too long, and meanwhile others are answered. A
// style sheet with a long name makes each event long, so the buffers fill
// after a few hundred edits.
TEST_F(LiveStreams, AStalledReaderIsDroppedWhileOthersAreAnswered) {
  struct Row {
    const char* name;
    std::size_t backlog;
    std::chrono::milliseconds stall;
  };
  const Row rows[] = {
      {"falls 4 KiB behind", 4 * 1024, 60s},
      {"takes nothing for 200 ms", std::size_t{1} << 30, 200ms},
  };
  const std::string sheet = std::string(200, 's') + ".css";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scratch::ScratchFolder scratch;
    scratch.Write("site/page.htm", "<body>page</body>");
    scratch.Write("site/" + sheet, "p {}");
    LiveLimits limits;
    limits.settle = limits.settle_at_most = 0ms;
    limits.stream_backlog = row.backlog;
    limits.stream_stall = row.stall;
    testing::RunningServer server(scratch.Text("site"), true, limits);
    ASSERT_TRUE(server.Bound());
    const uint16_t port = server.Port();
    const std::string referer = "Referer: http://127.0.0.1:" + std::to_string(port) + "/page.htm\r\n";
    testing::TestClient client(port);
    ASSERT_TRUE(client.Send(testing::RequestText("/page.htm", port)));
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.Send(testing::RequestText("/" + sheet, port, referer)));
    ASSERT_TRUE(client.Read());

    testing::RawConnection reader(port, 1024);
    ASSERT_TRUE(reader.Send(EventsRequest(port, "%2Fpage.htm")));
    ASSERT_TRUE(reader.ReadHead(5000ms));
    int edits = 0;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         server.LiveStreams() == 1 && std::chrono::steady_clock::now() < until;) {
      scratch.Write("site/" + sheet, "p { order: " + std::to_string(++edits) + "; }");
      std::this_thread::sleep_for(1ms);
      if (edits % 50 != 0) continue;
      ASSERT_TRUE(client.Send(testing::RequestText("/page.htm", port)));
      const auto page = client.Read();
      ASSERT_TRUE(page);
      EXPECT_EQ(page->result(), testing::http::status::ok);
    }
    EXPECT_EQ(server.LiveStreams(), 0u) << "after " << edits << " edits";
    reader.ReadUntilClosed(5000ms);
    EXPECT_TRUE(reader.ClosedByServer());
  }
}

// A watcher the system refuses for every folder.
class RefusingWatch final : public platform::FolderWatch {
 public:
  int Watch(const std::wstring&) override { return ENOSPC; }
  void Unwatch(const std::wstring&) override {}
};

TEST_F(LiveStreams, FoldersTheSystemWillNotWatchAreCheckedOnceASecond) {
  scratch_.Write("site/css/style.css", "p {}");
  LiveLimits limits;
  limits.make_watch = [](platform::FolderWatch::OnChange) { return std::make_unique<RefusingWatch>(); };
  ASSERT_NO_FATAL_FAILURE(OpenPage(limits, {"/css/style.css"}));

  // Two folders refused, each edit seen (the status check compares sizes,
  // times and file numbers; the sizes differ here).
  scratch_.Write("site/css/style.css", "p { color: red; }");
  EXPECT_EQ(ReadEvent(*stream_, 3000ms), "event: css\ndata: /page.htm /css/style.css\n\n");
  scratch_.Write("site/page.htm", "<body>the page</body>");
  EXPECT_EQ(ReadEvent(*stream_, 3000ms), "event: reload\ndata: /page.htm\n\n");

  const std::string console = server_->Stop();
  const std::string said = "Live: the system refused to watch a folder; its files are checked once a second\n";
  const std::size_t first = console.find(said);
  EXPECT_NE(first, std::string::npos) << console;
  EXPECT_EQ(console.find(said, first + 1), std::string::npos) << "said once";
}

}  // namespace
}  // namespace leafpress
