// Live mode at the handler: what pages get, what stays as it is.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "server/handler_fixture.hpp"
#include "server/live/live_hub.hpp"
#include "server/live/live_page.hpp"
#include "server/answers/open_file_cache.hpp"
#include "server/answers/request_handler.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

constexpr uint16_t kPort = 50124;

// A clock by which every file has long settled: the open-file cache keeps
// the bytes of a file written just now.
int64_t LongAfter() { return platform::CurrentTime() + OpenFileCache::kSettleSeconds + 60; }

class LiveHandler : public ::testing::Test {
 protected:
  LiveHandler() {
    testing::MakeSite(scratch_);
    scratch_.Write("site/page.htm", "<html><body><p>page</p></body></html>");
    plain_ = Site_Make(scratch_.Text("site"), kPort, console_);
    live_ = Site_Make(scratch_.Text("site"), kPort, console_);
    hub_ = std::make_unique<LiveHub>(io_, live_.resolved_root, kPort, console_);
    live_.live = hub_.get();
  }

  static Request Make(const std::string& target, http::verb method = http::verb::get) {
    Request request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
    return request;
  }

  // The bytes the reply would send: its text, its shared bytes, or its part
  // of the open file.
  static std::string Body(const Reply& reply) {
    if (!reply.send_body) return {};
    if (!reply.file.IsOpen() && reply.file_bytes) {
      return reply.file_bytes->substr(reply.file_offset, reply.file_length);
    }
    if (!reply.file.IsOpen()) return reply.text;
    std::string bytes(reply.file_length, '\0');
    size_t got = 0;
    platform::ReadFilePart(reply.file, reply.file_offset, bytes.data(), bytes.size(), got);
    bytes.resize(got);
    return bytes;
  }
  static std::string Head(const Reply& reply) {
    std::string head;
    reply.head.Write(head);
    return head.substr(head.find("\r\n", head.find("Date: ")));  // the date may differ
  }

  scratch::ScratchFolder scratch_;
  std::ostringstream console_;
  boost::asio::io_context io_;
  Site plain_;
  Site live_;
  std::unique_ptr<LiveHub> hub_;
};

TEST_F(LiveHandler, HtmlPagesGetTheScriptWithTheirOwnLengthAndTag) {
  const Reply plain = Request_Handle(Make("/page.htm"), plain_);
  const Reply live = Request_Handle(Make("/page.htm"), live_);
  EXPECT_EQ(Body(plain), "<html><body><p>page</p></body></html>");
  const std::string expected = "<html><body><p>page</p>" + Live_ScriptTag(kPort) + "</body></html>";
  EXPECT_EQ(Body(live), expected);
  EXPECT_EQ(live.head[http::field::content_length], std::to_string(expected.size()));
  EXPECT_EQ(live.head[http::field::content_type], "text/html");
  const std::string etag = live.head[http::field::etag];
  EXPECT_EQ(etag, Live_ETag(plain.head[http::field::etag]));
  EXPECT_NE(etag, plain.head[http::field::etag]);

  // A range gets the whole page; validators answer for the page as sent.
  Request ranged = Make("/page.htm");
  ranged.set(http::field::range, "bytes=0-3");
  const Reply whole = Request_Handle(ranged, live_);
  EXPECT_EQ(whole.head.result(), http::status::ok);
  EXPECT_EQ(Body(whole), expected);
  EXPECT_EQ(whole.head.count(http::field::content_range), 0u);

  Request same = Make("/page.htm");
  same.set(http::field::if_none_match, etag);
  EXPECT_EQ(Request_Handle(same, live_).head.result(), http::status::not_modified);
  Request file_tag = Make("/page.htm");
  file_tag.set(http::field::if_none_match, plain.head[http::field::etag]);
  EXPECT_EQ(Request_Handle(file_tag, live_).head.result(), http::status::ok);

  Request head = Make("/page.htm", http::verb::head);
  const Reply head_reply = Request_Handle(head, live_);
  EXPECT_EQ(head_reply.head[http::field::content_length], std::to_string(expected.size()));
  EXPECT_EQ(Body(head_reply), "");
}

// A settled page is made once for each version of its file and shared by
// the answers; an edit gives the new page.
TEST_F(LiveHandler, SettledPagesAreMadeOncePerVersion) {
  live_.open_files = std::make_unique<OpenFileCache>(live_.root, &LongAfter);
  if (!live_.open_files->Keeps()) GTEST_SKIP() << "the scratch folder is on no local file system";
  const std::string script = Live_ScriptTag(kPort);
  const Reply first = Request_Handle(Make("/page.htm"), live_);
  const Reply again = Request_Handle(Make("/page.htm"), live_);
  EXPECT_EQ(Body(first), "<html><body><p>page</p>" + script + "</body></html>");
  EXPECT_EQ(Head(again), Head(first));
  EXPECT_EQ(Body(again), Body(first));
  EXPECT_TRUE(again.file_bytes && again.file_bytes == first.file_bytes);

  scratch_.Write("site/page.htm", "<body>edited</body>");
  const Reply edited = Request_Handle(Make("/page.htm"), live_);
  EXPECT_EQ(Body(edited), "<body>edited" + script + "</body>");
  EXPECT_EQ(edited.head[http::field::content_length], std::to_string(Body(edited).size()));
  EXPECT_NE(edited.head[http::field::etag], first.head[http::field::etag]);
}

TEST_F(LiveHandler, OtherFilesAreAnsweredAsWithoutLiveMode) {
  for (const char* target : {"/style.CSS", "/offsets.bin", "/README", "/empty.txt"}) {
    SCOPED_TRACE(target);
    const Reply plain = Request_Handle(Make(target), plain_);
    const Reply live = Request_Handle(Make(target), live_);
    EXPECT_EQ(Head(live), Head(plain));
    EXPECT_EQ(Body(live), Body(plain));
  }
  Request ranged = Make("/offsets.bin");
  ranged.set(http::field::range, "bytes=10-19");
  EXPECT_EQ(Body(Request_Handle(ranged, live_)), "0000000010");
}

// A page too large to hold in memory is sent as it is, as without live mode.
TEST_F(LiveHandler, PagesAboveTheLimitAreSentPlain) {
  struct Row { std::size_t size; bool script; };
  for (const Row row : {Row{kLivePageMost, true}, Row{kLivePageMost + 1, false}}) {
    SCOPED_TRACE(row.size);
    const std::string bytes(row.size, 'x');
    scratch_.Write("site/big.htm", bytes);
    const Reply plain = Request_Handle(Make("/big.htm"), plain_);
    const Reply live = Request_Handle(Make("/big.htm"), live_);
    if (row.script) {
      EXPECT_TRUE(Body(live) == bytes + Live_ScriptTag(kPort));
      EXPECT_EQ(live.head[http::field::etag], Live_ETag(plain.head[http::field::etag]));
    } else {
      EXPECT_EQ(Head(live), Head(plain));
      EXPECT_TRUE(Body(live) == bytes);
    }
  }
}

TEST_F(LiveHandler, IndexPagesAreSentWithTheScriptAndStoredWithout) {
  const Reply reply = Request_Handle(Make("/docs/"), live_);
  EXPECT_EQ(reply.head.result(), http::status::ok);
  const std::string tag = Live_ScriptTag(kPort);
  EXPECT_EQ(reply.text.find(tag), reply.text.rfind("</body>") - tag.size());
  EXPECT_EQ(reply.head[http::field::content_length], std::to_string(reply.text.size()));
  std::string stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch::FsPath(scratch_.Path("tmp")))) {
    if (entry.path().extension() == ".htm") stored = scratch::Contents(entry.path().string());
  }
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(tag), std::string::npos);
  EXPECT_EQ(Live_Insert(stored, kPort), reply.text);
}

TEST_F(LiveHandler, ReservedPaths) {
  const Reply script = Request_Handle(Make("/.leafpress/live.js"), live_);
  EXPECT_EQ(script.head.result(), http::status::ok);
  EXPECT_EQ(script.head[http::field::content_type], "text/javascript");
  EXPECT_EQ(script.text, Live_Script());
  // Without live mode the path is a path like any other.
  EXPECT_NE(Request_Handle(Make("/.leafpress/live.js"), plain_).text, Live_Script());

  struct Row { const char* target; http::verb method; http::status status; bool stream; };
  using S = http::status;
  const Row rows[] = {
      {"/.leafpress/events?page=%2Fpage.htm", http::verb::get, S::ok, true},
      {"/.leafpress/events?x=1&page=%2Fdocs%2F", http::verb::get, S::ok, true},
      {"/.leafpress/events?page=%2Fa.htm&since=5&page=%2Fdocs%2F&since=", http::verb::get, S::ok, true},
      {"/.leafpress/events?page=%2Fa.htm&page=b.htm", http::verb::get, S::not_found, false},
      {"/.leafpress/events?page=%2F..%2F..%2Fetc%2Fpasswd", http::verb::get, S::not_found, false},
      {"/.leafpress/events?page=page.htm", http::verb::get, S::not_found, false},
      {"/.leafpress/events", http::verb::get, S::not_found, false},
      {"/.leafpress/events?page=%2Fpage.htm", http::verb::post, S::method_not_allowed, false},
      {"/.leafpress/other", http::verb::get, S::not_found, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Request_Handle(Make(row.target, row.method), live_);
    EXPECT_EQ(reply.live_stream, row.stream);
    if (!row.stream) {
      EXPECT_EQ(reply.head.result(), row.status);
    }
  }
  // Another site may not listen either.
  Request other = Make("/.leafpress/events?page=%2Fpage.htm");
  other.set("Sec-Fetch-Site", "cross-site");
  other.set("Sec-Fetch-Mode", "cors");
  other.set("Sec-Fetch-Dest", "empty");
  const Reply refused = Request_Handle(other, live_);
  EXPECT_FALSE(refused.live_stream);
  EXPECT_EQ(refused.head.result(), http::status::forbidden);
  Request rebound = Make("/.leafpress/events?page=%2Fpage.htm");
  rebound.set(http::field::host, "evil.example:" + std::to_string(kPort));
  EXPECT_EQ(Request_Handle(rebound, live_).head.result(), http::status::bad_request);
}

#ifndef _WIN32  // links there need a privilege the tests do not have
// Only files inside the served folder are watched: what a page loads
// through a link leading out is not.
TEST_F(LiveHandler, OnlyFoldersInsideAreWatched) {
  scratch_.Write("secret/style.css", "p{}");
  const std::string page = "http://127.0.0.1:" + std::to_string(kPort) + "/page.htm";
  Request request = Make("/page.htm");
  Request_Handle(request, live_);
  for (const char* target : {"/link_out/style.css", "/link_in/page.htm", "/style.CSS", "/link_file_out"}) {
    Request load = Make(target);
    load.set(http::field::referer, page);
    Request_Handle(load, live_);
  }
  hub_->PageServed(L"docs", {}, scratch_.Text("site/link_out"));
  // A stream opens the page's watches.
  boost::asio::ip::tcp::acceptor acceptor(io_, {boost::asio::ip::address_v4::loopback(), 0});
  LiveHub::Socket browser(io_), stream(io_);
  browser.connect(acceptor.local_endpoint());
  acceptor.accept(stream);
  hub_->Adopt(std::move(stream), L"page.htm");
  // The page and its style sheet; not what lies behind link_out.
  EXPECT_EQ(hub_->WatchedFolders(), std::set<std::wstring>{live_.resolved_root});
}
#endif

}  // namespace
}  // namespace leafpress
