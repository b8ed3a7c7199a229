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
#include "server/live/live_mode.hpp"
#include "server/live/live_page.hpp"
#include "server/answers/open_file_cache.hpp"
#include "server/answers/request_handler.hpp"
#include "support/sent_body.hpp"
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
    mode_ = std::make_unique<LiveMode>(io_, live_.resolved_root, kPort, console_);
  }

  static Request Make(const std::string& target, http::verb method = http::verb::get) {
    Request request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
    return request;
  }

  static std::string Body(const Reply& reply) { return testing::SentBody(reply); }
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
  std::unique_ptr<LiveMode> mode_;

  // A request answered in live mode.
  Reply Live(const Request& request) { return mode_->Handle(request, live_).reply; }
};

TEST_F(LiveHandler, HtmlPagesGetTheScriptWithTheirOwnLengthAndTag) {
  const Reply plain = Request_Handle(Make("/page.htm"), plain_);
  const Reply live = Live(Make("/page.htm"));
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
  const Reply whole = Live(ranged);
  EXPECT_EQ(whole.head.result(), http::status::ok);
  EXPECT_EQ(Body(whole), expected);
  EXPECT_EQ(whole.head.count(http::field::content_range), 0u);

  Request same = Make("/page.htm");
  same.set(http::field::if_none_match, etag);
  EXPECT_EQ(Live(same).head.result(), http::status::not_modified);
  Request file_tag = Make("/page.htm");
  file_tag.set(http::field::if_none_match, plain.head[http::field::etag]);
  EXPECT_EQ(Live(file_tag).head.result(), http::status::ok);

  Request head = Make("/page.htm", http::verb::head);
  const Reply head_reply = Live(head);
  EXPECT_EQ(head_reply.head[http::field::content_length], std::to_string(expected.size()));
  EXPECT_EQ(Body(head_reply), "");
}

// A settled page is made once for each version of its file and shared by
// the answers; an edit gives the new page.
// A kept page is sent from the bytes the cache keeps, the script between
// its two parts: nothing is copied.
TEST_F(LiveHandler, KeptPagesAreSentFromTheirBytesWithTheScriptBetween) {
  live_.open_files = std::make_unique<OpenFileCache>(live_.root, &LongAfter);
  if (!live_.open_files->Keeps()) GTEST_SKIP() << "the scratch folder is on no local file system";
  const std::string script = Live_ScriptTag(kPort);
  const Reply first = Live(Make("/page.htm"));
  const Reply again = Live(Make("/page.htm"));
  EXPECT_EQ(Body(first), "<html><body><p>page</p>" + script + "</body></html>");
  EXPECT_EQ(Head(again), Head(first));
  EXPECT_EQ(Body(again), Body(first));
  ASSERT_EQ(again.body.Left().size(), 3u);
  EXPECT_EQ(again.body.Left()[0].bytes, first.body.Left()[0].bytes);
  EXPECT_EQ(again.body.Left()[2].bytes, first.body.Left()[0].bytes);

  scratch_.Write("site/page.htm", "<body>edited</body>");
  const Reply edited = Live(Make("/page.htm"));
  EXPECT_EQ(Body(edited), "<body>edited" + script + "</body>");
  EXPECT_EQ(edited.head[http::field::content_length], std::to_string(Body(edited).size()));
  EXPECT_NE(edited.head[http::field::etag], first.head[http::field::etag]);
}

TEST_F(LiveHandler, OtherFilesAreAnsweredAsWithoutLiveMode) {
  for (const char* target : {"/style.CSS", "/offsets.bin", "/README", "/empty.txt"}) {
    SCOPED_TRACE(target);
    const Reply plain = Request_Handle(Make(target), plain_);
    const Reply live = Live(Make(target));
    EXPECT_EQ(Head(live), Head(plain));
    EXPECT_EQ(Body(live), Body(plain));
  }
  Request ranged = Make("/offsets.bin");
  ranged.set(http::field::range, "bytes=10-19");
  EXPECT_EQ(Body(Live(ranged)), "0000000010");
}

// A page too large to hold in memory is sent as it is, as without live mode.
TEST_F(LiveHandler, PagesAboveTheLimitAreSentPlain) {
  struct Row { std::size_t size; bool script; };
  for (const Row row : {Row{kLivePageMost, true}, Row{kLivePageMost + 1, false}}) {
    SCOPED_TRACE(row.size);
    const std::string bytes(row.size, 'x');
    scratch_.Write("site/big.htm", bytes);
    const Reply plain = Request_Handle(Make("/big.htm"), plain_);
    const Reply live = Live(Make("/big.htm"));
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
  const Reply reply = Live(Make("/docs/"));
  EXPECT_EQ(reply.head.result(), http::status::ok);
  const std::string tag = Live_ScriptTag(kPort);
  EXPECT_EQ(Body(reply).find(tag), Body(reply).rfind("</body>") - tag.size());
  EXPECT_EQ(reply.head[http::field::content_length], std::to_string(Body(reply).size()));
  live_.index_store->WaitUntilIdle();  // a store that took longer than the answer waits
  std::string stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch::FsPath(scratch_.Path("tmp")))) {
    if (entry.path().extension() == ".htm") stored = scratch::Contents(entry.path().string());
  }
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(tag), std::string::npos);
  EXPECT_EQ(Live_Insert(stored, kPort), Body(reply));
}

TEST_F(LiveHandler, ReservedPaths) {
  const Reply script = Live(Make("/.leafpress/live.js"));
  EXPECT_EQ(script.head.result(), http::status::ok);
  EXPECT_EQ(script.head[http::field::content_type], "text/javascript");
  EXPECT_EQ(Body(script), Live_Script());
  // Without live mode the path is a path like any other.
  EXPECT_NE(Body(Request_Handle(Make("/.leafpress/live.js"), plain_)), Live_Script());

  // Every spelling of the reserved path is the server's own, never a real
  // file of that name.
  scratch_.Write("site/.leafpress/live.js", "a real file");
  for (const char* spelling : {"/.leafpress/live.js", "/%2Eleafpress/live.js", "//.leafpress/live.js",
                               "/./.leafpress/live.js", "/docs/../.leafpress/live.js",
                               "/.LeafPress/live.js", "/.leafpress%2Flive.js"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(Body(Live(Make(spelling))), Live_Script());
  }
  EXPECT_EQ(Live(Make("/.leafpress/")).head.result(), http::status::not_found);
  EXPECT_EQ(Body(Request_Handle(Make("/%2Eleafpress/live.js"), plain_)), "a real file");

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
    const LiveAnswer answer = mode_->Handle(Make(row.target, row.method), live_);
    const Reply& reply = answer.reply;
    EXPECT_EQ(answer.stream_of.has_value(), row.stream);
    if (!row.stream) {
      EXPECT_EQ(reply.head.result(), row.status);
    }
  }
  // Another site may not listen either.
  Request other = Make("/.leafpress/events?page=%2Fpage.htm");
  other.set("Sec-Fetch-Site", "cross-site");
  other.set("Sec-Fetch-Mode", "cors");
  other.set("Sec-Fetch-Dest", "empty");
  const LiveAnswer refused = mode_->Handle(other, live_);
  EXPECT_FALSE(refused.stream_of);
  EXPECT_EQ(refused.reply.head.result(), http::status::forbidden);
  Request rebound = Make("/.leafpress/events?page=%2Fpage.htm");
  rebound.set(http::field::host, "evil.example:" + std::to_string(kPort));
  EXPECT_EQ(Live(rebound).head.result(), http::status::bad_request);
}

#ifndef _WIN32  // links there need a privilege the tests do not have
// Only files inside the served folder are watched: what a page loads
// through a link leading out is not.
TEST_F(LiveHandler, OnlyFoldersInsideAreWatched) {
  scratch_.Write("secret/style.css", "p{}");
  const std::string page = "http://127.0.0.1:" + std::to_string(kPort) + "/page.htm";
  Request request = Make("/page.htm");
  Live(request);
  for (const char* target : {"/link_out/style.css", "/link_in/page.htm", "/style.CSS", "/link_file_out"}) {
    Request load = Make(target);
    load.set(http::field::referer, page);
    Live(load);
  }
  mode_->Hub().PageServed(L"docs", {}, scratch_.Text("site/link_out"));
  // A stream opens the page's watches.
  boost::asio::ip::tcp::acceptor acceptor(io_, {boost::asio::ip::address_v4::loopback(), 0});
  LiveHub::Socket browser(io_), stream(io_);
  browser.connect(acceptor.local_endpoint());
  acceptor.accept(stream);
  mode_->Hub().Adopt(std::move(stream), L"page.htm");
  // The page and its style sheet; not what lies behind link_out.
  EXPECT_EQ(mode_->Hub().WatchedFolders(), std::set<std::wstring>{live_.resolved_root});
}
#endif

}  // namespace
}  // namespace leafpress
