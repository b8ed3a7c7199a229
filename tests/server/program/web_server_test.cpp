// The listener end to end, on loopback, with the server on a thread of
// this process.

#include "server/program/web_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"
#include "server/handler_fixture.hpp"
#include "server/program/http_session.hpp"
#include "server/answers/open_file_cache.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using testing::RequestText;
using testing::TestClient;

class WebServer : public ::testing::Test {
 protected:
  // The inner parentheses make a comma expression, so MakeSite(scratch_) runs first for its effect
  // on the scratch folder and server_ is built from scratch_.Text("site") alone; scratch_ is
  // declared before server_, so it exists when this initializer runs and outlives the server on
  // teardown.
  WebServer() : server_((testing::MakeSite(scratch_), scratch_.Text("site"))) {}

  // A failed bind stops each test here, before any test uses Port().
  void SetUp() override { ASSERT_TRUE(server_.Bound()); }

  std::string Get(const std::string& target, const std::string& extra = "") {
    // Forwards to RequestText with the fixture's port and the extra header lines only, so method
    // and version are whatever RequestText uses when they are not given.
    return RequestText(target, server_.Port(), extra);
  }

  scratch::ScratchFolder scratch_;
  testing::RunningServer server_;
};

TEST_F(WebServer, KeepAliveAnswersManyRequestsOnOneConnection) {
  TestClient client(server_.Port());
  // Every target goes over the same connection, and /a.htm comes twice, so each answer must leave
  // the connection open and ready for the next request.
  for (const char* target : {"/a.htm", "/docs/page.htm", "/a.htm", "/", "/README"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(client.Send(Get(target)));
    const auto response = client.Read();
    ASSERT_TRUE(response) << client.LastError().message();
    EXPECT_EQ(response->result(), http::status::ok);
    EXPECT_TRUE(response->keep_alive());
  }
}

TEST_F(WebServer, PipelinedRequestsAreAnsweredInOrder) {
  TestClient client(server_.Port());
  // All four requests go out in one Send before any answer is read, so the server sees them queued
  // together and must answer them in the order sent; the percent-escaped target is among them.
  ASSERT_TRUE(client.Send(Get("/a.htm") + Get("/docs/page.htm") + Get("/README") +
                          Get("/a%20b.htm")));
  for (const char* body : {"<p>a</p>", "<p>page</p>", "readme", "space"}) {
    SCOPED_TRACE(body);
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body(), body);
  }
}

TEST_F(WebServer, Http10ClosesUnlessAskedToKeepAlive) {
  TestClient once(server_.Port());
  // An HTTP/1.0 request with no Connection header: the answer must keep version 1.0 and the server
  // must then close.
  ASSERT_TRUE(once.Send(RequestText("/a.htm", server_.Port(), "", "GET", "1.0")));
  const auto response = once.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->version(), 10u);
  EXPECT_EQ(response->body(), "<p>a</p>");
  EXPECT_TRUE(once.ServerClosed());

  TestClient kept(server_.Port());
  const std::string request =
      RequestText("/a.htm", server_.Port(), "Connection: keep-alive\r\n", "GET", "1.0");
  // Both requests go out together; the second Read succeeds only if the connection stayed open
  // after the first answer.
  ASSERT_TRUE(kept.Send(request + request));
  ASSERT_TRUE(kept.Read());
  ASSERT_TRUE(kept.Read());
}

TEST_F(WebServer, HeadSendsNoBodyBytes) {
  TestClient client(server_.Port());
  // Were any body bytes sent after the HEAD answer, the GET answer behind it
  // would not parse.
  ASSERT_TRUE(client.Send(RequestText("/a.htm", server_.Port(), "", "HEAD") + Get("/README") +
                          RequestText("/", server_.Port(), "", "HEAD") + Get("/a.htm")));
  const auto head = client.Read(true);
  ASSERT_TRUE(head);
  // Content-Length 8 is the length of the GET body "<p>a</p>", so HEAD reports the size while
  // sending no body.
  EXPECT_EQ((*head)[http::field::content_length], "8");
  EXPECT_EQ(client.Read()->body(), "readme");
  ASSERT_TRUE(client.Read(true));
  EXPECT_EQ(client.Read()->body(), "<p>a</p>");
}

TEST_F(WebServer, TypesOverTheWire) {
  struct Row { const char* name; const char* type; };
  // Rows cover a capitalized extension (t.JPG to image/jpeg), an unknown extension, no extension
  // and a trailing dot, the last three all giving application/octet-stream.
  const Row rows[] = {
      {"t.htm", "text/html"},         {"t.html", "text/html"},
      {"t.txt", "text/plain"},        {"t.bmp", "image/bmp"},
      {"t.jpeg", "image/jpeg"},       {"t.JPG", "image/jpeg"},
      {"t.png", "image/png"},         {"t.svg", "image/svg+xml"},
      {"t.bin", "application/octet-stream"},
      {"t.pdf", "application/pdf"},   {"t.zip", "application/zip"},
      {"t.css", "text/css"},          {"t.mjs", "text/javascript"},
      {"t.wasm", "application/wasm"}, {"t.gif", "image/gif"},
      {"t.woff2", "font/woff2"},      {"t.exe", "application/octet-stream"},
      {"NOEXT", "application/octet-stream"},
      {"ends.", "application/octet-stream"},
  };
  TestClient client(server_.Port());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each file is written while the server runs, and its body is its own name, so the body check
    // also confirms which file was answered.
    scratch_.Write(std::string("site/types/") + row.name, row.name);
    ASSERT_TRUE(client.Send(Get(std::string("/types/") + row.name)));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)[http::field::content_type], row.type);
    EXPECT_EQ(response->body(), row.name);
  }
}

TEST_F(WebServer, HundredConnectionsAtOnce) {
  std::vector<std::unique_ptr<TestClient>> clients;
  // All 100 connections are opened before any request is sent, so the server holds them all at
  // once.
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<TestClient>(server_.Port()));
    ASSERT_TRUE(clients.back()->Connected()) << i;
  }
  // Every request is sent before any answer is read, and each must still get the whole 1000-byte
  // body.
  for (auto& client : clients) ASSERT_TRUE(client->Send(Get("/offsets.bin")));
  const std::string expected = testing::OffsetBytes(1000);
  for (size_t i = 0; i < clients.size(); ++i) {
    const auto response = clients[i]->Read();
    ASSERT_TRUE(response) << i;
    EXPECT_EQ(response->body(), expected) << i;
  }
}

// At the limit a new client takes the place of the connection that has
// waited longest for a request, so idle connections lock nobody out.
TEST_F(WebServer, ConnectionsPastTheLimitTakeTheLongestWaitingPlace) {
  std::vector<std::unique_ptr<TestClient>> idle;
  // Opens exactly kMaxConnections connections that send nothing, filling the limit.
  for (size_t i = 0; i < kMaxConnections; ++i) {
    idle.push_back(std::make_unique<TestClient>(server_.Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  // Make sure the server has taken all of them before the next one comes.
  ASSERT_TRUE(idle.back()->Send(Get("/a.htm")));
  // A full round trip on the last connection shows the server has accepted all of them before one
  // more arrives.
  ASSERT_TRUE(idle.back()->Read());

  TestClient next(server_.Port(), std::chrono::seconds(5));
  ASSERT_TRUE(next.Send(Get("/README")));
  const auto response = next.Read();
  ASSERT_TRUE(response) << "accepted at once, not after a timeout";
  EXPECT_EQ(response->body(), "readme");
  // The front connection was opened first and never sent a request, so it has waited longest.
  EXPECT_TRUE(idle.front()->ServerClosed()) << "the longest waiting connection made room";
  // The back connection was active most recently and must still be open and answering.
  ASSERT_TRUE(idle.back()->Send(Get("/a.htm")));
  EXPECT_TRUE(idle.back()->Read()) << "a connection that waited less stays";
}

TEST_F(WebServer, MalformedRequestsAreAnsweredAndTheServerGoesOn) {
  struct Row { std::string bytes; http::status status; const char* why; };
  // Built from the live port so that rows needing a valid Host field fail only on the fault they
  // test.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.Port()) + "\r\n";
  const Row rows[] = {
      {"GARBAGE\r\n\r\n", http::status::bad_request, "no request line"},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", http::status::bad_request, "bad field"},
      {"GET / HTTX/1.1\r\n\r\n", http::status::bad_request, "bad version"},
      {"GET /a b HTTP/1.1\r\n" + host + "\r\n", http::status::bad_request, "blank in target"},
      {"G(T / HTTP/1.1\r\n" + host + "\r\n", http::status::bad_request, "bad method"},
      {"GET / HTTP/1.1\r\n" + host + "Content-Length: x\r\n\r\n", http::status::bad_request,
       "bad length"},
      {"GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       http::status::bad_request, "bad chunk"},
      {"GET /" + std::string(17 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
       http::status::request_header_fields_too_large, "head past 16 KiB"},
      {"GET / HTTP/1.1\r\n" + host + "X: " + std::string(17 * 1024, 'b') + "\r\n\r\n",
       http::status::request_header_fields_too_large, "one long field"},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: 1000000000\r\n\r\n",
       http::status::payload_too_large, "body past the limit"},
  };
  // Each row gets a fresh connection, since every row expects the server to answer with an error
  // status, refuse keep-alive and close.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TestClient client(server_.Port());
    ASSERT_TRUE(client.Send(row.bytes));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result(), row.status);
    EXPECT_FALSE(response->keep_alive());
    EXPECT_TRUE(client.ServerClosed());
  }
  // A new connection after all the bad rows still gets an ordinary answer, showing no error
  // stopped the listener.
  TestClient after(server_.Port());
  ASSERT_TRUE(after.Send(Get("/a.htm")));
  EXPECT_EQ(after.Read()->body(), "<p>a</p>");
}

TEST_F(WebServer, TooManyFieldsAreRefused) {
  std::string fields;
  // The loop runs from 0 through kMaxHeaderFields inclusive, one field past the limit.
  for (size_t i = 0; i <= kMaxHeaderFields; ++i) fields += "X-" + std::to_string(i) + ": y\r\n";
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/a.htm", fields)));
  EXPECT_EQ(client.Read()->result(), http::status::request_header_fields_too_large);
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(WebServer, RequestBodiesAreReadAndDropped) {
  TestClient client(server_.Port());
  const std::string body(100000, 'x');
  // A 100000-byte body, then a chunked body of one 5-byte chunk and the closing 0 chunk, then a
  // GET; any body byte left unread would be taken as the start of the next request and break the
  // answers that follow.
  ASSERT_TRUE(client.Send(
      RequestText("/a.htm", server_.Port(), "Content-Length: 100000\r\n", "POST") + body +
      RequestText("/README", server_.Port(), "Transfer-Encoding: chunked\r\n", "PUT") +
      "5\r\nhello\r\n0\r\n\r\n" + Get("/docs/page.htm")));
  // The POST to /a.htm is answered with the file, so the body is read and dropped.
  EXPECT_EQ(client.Read()->body(), "<p>a</p>");
  EXPECT_EQ(client.Read()->body(), "readme");
  EXPECT_EQ(client.Read()->body(), "<p>page</p>");
}

TEST_F(WebServer, ExpectContinueIsAnswered) {
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(RequestText("/a.htm", server_.Port(),
                                      "Content-Length: 5\r\nExpect: 100-continue\r\n", "POST")));
  // The body is held back until the interim 100 arrives; only then are the 5 bytes promised by
  // Content-Length sent.
  const auto interim = client.Read(true);
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->result(), http::status::continue_);
  ASSERT_TRUE(client.Send("hello"));
  EXPECT_EQ(client.Read()->body(), "<p>a</p>");
}

TEST_F(WebServer, RangesOverTheWire) {
  const std::string bytes = testing::OffsetBytes(1000);
  TestClient client(server_.Port());
  // bytes=100-109 is inclusive, 10 bytes; the expected text shows that the ten bytes at offset 100
  // read 0000000100.
  ASSERT_TRUE(client.Send(Get("/offsets.bin", "Range: bytes=100-109\r\n")));
  auto response = client.Read();
  EXPECT_EQ(response->result(), http::status::partial_content);
  EXPECT_EQ(response->body(), "0000000100");

  // 416 and 304 carry no body: the next answer on the connection parses.
  ASSERT_TRUE(client.Send(Get("/offsets.bin", "Range: bytes=5000-\r\n") +
                          Get("/offsets.bin", "Range: bytes=-10\r\n")));
  response = client.Read();
  EXPECT_EQ(response->result(), http::status::range_not_satisfiable);
  EXPECT_EQ((*response)[http::field::content_range], "bytes */1000");
  EXPECT_EQ(response->body(), "");
  EXPECT_EQ(client.Read()->body(), bytes.substr(990));

  // A ranged HEAD must report the 10-byte length and range of 10-19 yet send nothing, or the
  // README answer after it would not parse.
  ASSERT_TRUE(client.Send(RequestText("/offsets.bin", server_.Port(), "Range: bytes=10-19\r\n",
                                      "HEAD") +
                          Get("/README")));
  response = client.Read(true);
  EXPECT_EQ(response->result(), http::status::partial_content);
  EXPECT_EQ((*response)[http::field::content_length], "10");
  EXPECT_EQ((*response)[http::field::content_range], "bytes 10-19/1000");
  EXPECT_EQ(client.Read()->body(), "readme");
}

TEST_F(WebServer, NotModifiedThenEdited) {
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/a.htm")));
  const auto first = client.Read();
  // The validators are copied into strings before the next Read replaces the response.
  const std::string etag((*first)[http::field::etag]);
  const std::string modified((*first)[http::field::last_modified]);
  // Each validator alone, in its own request, must produce 304.
  ASSERT_TRUE(client.Send(Get("/a.htm", "If-None-Match: " + etag + "\r\n") +
                          Get("/a.htm", "If-Modified-Since: " + modified + "\r\n")));
  EXPECT_EQ(client.Read()->result(), http::status::not_modified);
  EXPECT_EQ(client.Read()->result(), http::status::not_modified);

  // New content of a different size; the old ETag must stop matching, giving 200, a new ETag and
  // the new body.
  scratch_.Write("site/a.htm", "<p>edited, longer</p>");
  ASSERT_TRUE(client.Send(Get("/a.htm", "If-None-Match: " + etag + "\r\n")));
  const auto edited = client.Read();
  EXPECT_EQ(edited->result(), http::status::ok);
  EXPECT_NE((*edited)[http::field::etag], etag);
  EXPECT_EQ(edited->body(), "<p>edited, longer</p>");
}

// A file answered before and then replaced, removed or put back is answered
// as it is now, on the same connection as on a new one.
TEST_F(WebServer, FilesAreAnsweredAsTheyAreNow) {
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/a.htm")));
  EXPECT_EQ(client.Read()->body(), "<p>a</p>");
  scratch_.Write("site/replacement.htm", "<p>replaced</p>");
  // rename puts a new file in place of a.htm rather than writing into the old one; the same
  // connection must see the new bytes.
  std::filesystem::rename(scratch_.Path("site/replacement.htm"), scratch_.Path("site/a.htm"));
  ASSERT_TRUE(client.Send(Get("/a.htm")));
  EXPECT_EQ(client.Read()->body(), "<p>replaced</p>");
  // std::remove returns 0 on success.
  ASSERT_EQ(std::remove(scratch_.Path("site/a.htm").c_str()), 0);
  ASSERT_TRUE(client.Send(Get("/a.htm")));
  const auto gone = client.Read();
  EXPECT_EQ((*gone)[http::field::cache_control], "no-store") << "an index page";
  scratch_.Write("site/a.htm", "<p>back</p>");
  // A new connection after the file is put back must get its current bytes.
  TestClient another(server_.Port());
  ASSERT_TRUE(another.Send(Get("/a.htm")));
  EXPECT_EQ(another.Read()->body(), "<p>back</p>");
}

TEST_F(WebServer, LargeFileAndRangesFromAnOffset) {
  // 24 * 1048576 + 7 = 25165831 bytes; the range from 20000000 to the end is 5165831 bytes.
  constexpr size_t kSize = 24 * 1024 * 1024 + 7;
  const std::string bytes = testing::OffsetBytes(kSize);
  scratch_.Write("site/large.bin", bytes);
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/large.bin") + Get("/large.bin", "Range: bytes=20000000-\r\n")));
  // EXPECT_TRUE on == is used so that a failure does not print both multi-megabyte strings as
  // EXPECT_EQ would.
  EXPECT_TRUE(client.Read()->body() == bytes);
  EXPECT_TRUE(client.Read()->body() == bytes.substr(20000000));
}

// Small bodies leave with their head from a buffer all connections share,
// larger ones by the file-to-socket copy, long ones copied piece by piece
// through another shared buffer. Many requests sent before any
// answer is read fill the socket, so sends stop part way and go on later.
TEST_F(WebServer, FileBodiesOfEverySizeArriveWhole) {
  // Sizes sit on each side of kInlineFileBytes, at kCopiedBodyBytes, and one whole kCopyPieceBytes
  // piece plus 3 bytes past it, so the last piece is partial; 0 and 1 test the smallest bodies.
  const size_t sizes[] = {0, 1, kInlineFileBytes - 1, kInlineFileBytes, kInlineFileBytes + 1,
                          64 * 1024, kCopiedBodyBytes, kCopiedBodyBytes + kCopyPieceBytes + 3};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string name = "f" + std::to_string(size) + ".bin";
    const std::string bytes = testing::OffsetBytes(size);
    scratch_.Write("site/" + name, bytes);
    TestClient client(server_.Port());
    // Forty requests in one Send, read only afterward, fill the socket so the server's sends must
    // stop part way and resume.
    constexpr int kRequests = 40;
    std::string requests;
    for (int i = 0; i < kRequests; ++i) requests += Get("/" + name);
    ASSERT_TRUE(client.Send(requests));
    for (int i = 0; i < kRequests; ++i) {
      const auto response = client.Read();
      ASSERT_TRUE(response) << "answer " << i;
      ASSERT_EQ(response->result(), http::status::ok);
      ASSERT_TRUE(response->body() == bytes) << "answer " << i;
    }
  }
}

// A small file unchanged for a while is answered from bytes kept in memory:
// whole, in ranges, many at once (sends stop part way and go on later),
// and as it is again once edited.
TEST_F(WebServer, KeptBytesAnswerAsTheFileDoes) {
  const std::string bytes = testing::OffsetBytes(1000);
  scratch_.Write("site/settled.bin", bytes);
  // The server's cache reads the system clock (no stand-in reaches it
  // through Server): wait until the file's last change is as old as the
  // cache asks, by the same clock and test.
  platform::FileStatus status;
  ASSERT_EQ(platform::QueryStatus(scratch_.Text("site/settled.bin"), status), 0);
  // The wait is bounded at kSettleSeconds plus 3 on the steady clock, so a file whose change time
  // never ages fails instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(OpenFileCache::kSettleSeconds + 3);
  // Polls every 10 ms until the system clock, read through the same platform call, is
  // kSettleSeconds past the file's last change.
  while (platform::CurrentTime() - status.change_seconds < OpenFileCache::kSettleSeconds) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the file did not settle";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  TestClient client(server_.Port());
  constexpr int kRequests = 200;
  std::string requests = Get("/settled.bin");  // opens the file and keeps its bytes
  for (int i = 0; i < kRequests; ++i) requests += Get("/settled.bin");
  requests += Get("/settled.bin", "Range: bytes=100-109\r\n") +
              Get("/settled.bin", "Range: bytes=-10\r\n");
  ASSERT_TRUE(client.Send(requests));
  // Runs through kRequests inclusive: the first request plus the 200 that follow, 201 whole
  // answers.
  for (int i = 0; i <= kRequests; ++i) {
    const auto response = client.Read();
    ASSERT_TRUE(response) << "answer " << i;
    ASSERT_TRUE(response->body() == bytes) << "answer " << i;
  }
  // The two range requests queued after them are answered from the kept bytes too.
  EXPECT_EQ(client.Read()->body(), "0000000100");
  EXPECT_EQ(client.Read()->body(), bytes.substr(990));

  std::string edited = bytes;
  // One byte at offset 500 changes while the size stays 1000, so the check shows an edit of
  // unchanged size is noticed.
  edited[500] = '#';
  scratch_.Write("site/settled.bin", edited);
  ASSERT_TRUE(client.Send(Get("/settled.bin")));
  EXPECT_TRUE(client.Read()->body() == edited);
}

// Two connections whose small answers are sent alternately from the shared
// buffer each get their own file's bytes.
TEST_F(WebServer, SmallBodiesOfTwoConnectionsDoNotMix) {
  // Both files are exactly kInlineFileBytes long, at the size boundary of the shared buffer path.
  const std::string first(kInlineFileBytes, 'a');
  const std::string second(kInlineFileBytes, 'b');
  scratch_.Write("site/first.txt", first);
  scratch_.Write("site/second.txt", second);
  TestClient one(server_.Port());
  TestClient two(server_.Port());
  std::string ones;
  std::string twos;
  for (int i = 0; i < 200; ++i) {
    ones += Get("/first.txt");
    twos += Get("/second.txt");
  }
  // Both connections send all 200 requests before any read; reads then alternate between them.
  ASSERT_TRUE(one.Send(ones));
  ASSERT_TRUE(two.Send(twos));
  for (int i = 0; i < 200; ++i) {
    const auto from_one = one.Read();
    const auto from_two = two.Read();
    ASSERT_TRUE(from_one && from_two) << "answer " << i;
    ASSERT_TRUE(from_one->body() == first) << "answer " << i;
    ASSERT_TRUE(from_two->body() == second) << "answer " << i;
  }
}

TEST_F(WebServer, ClientLeavingMidDownloadDoesNotHurtTheServer) {
  // 64 MiB, far more than one send moves, so the server is still sending when the client leaves.
  scratch_.Write("site/large.bin", std::string(64 * 1024 * 1024, 'z'));
  {
    TestClient leaver(server_.Port());
    ASSERT_TRUE(leaver.Send(Get("/large.bin")));
    ASSERT_TRUE(leaver.Send(""));
    // The client closes without reading any of the answer.
    leaver.Close();
  }
  // A new connection still gets an ordinary answer after the abandoned download.
  TestClient after(server_.Port());
  ASSERT_TRUE(after.Send(Get("/a.htm")));
  EXPECT_EQ(after.Read()->body(), "<p>a</p>");
}

TEST_F(WebServer, ConsoleLinesComeInRequestOrder) {
  TestClient client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/a.htm") + Get("/docs/") + Get("/x%20y?q")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Read());
  // The expected lines join this folder with backslash-separated parts.
  const std::string folder = scratch_.Path("site");
  EXPECT_EQ(server_.Stop(), "/a.htm\n" + folder + "\\a.htm\n/docs/\n" + folder + "\\docs\\\n" +
                                "/x%20y?q\n" + folder + "\\x y\n");
}

}  // namespace
}  // namespace leafpress

namespace leafpress {
namespace {

TEST(ToTstring, StopsAtTheFirstNul) {
  // ""        => L""
  EXPECT_EQ(to_tstring(""), L"");
  // "a\0b"    => L"a"
  EXPECT_EQ(to_tstring(std::string_view("a\0b", 3)), L"a");
  // "\xC3\xA9" => L"\u00e9"
  EXPECT_EQ(to_tstring("\xC3\xA9"), L"\u00e9");
  EXPECT_EQ(to_tstring("/caf\xC3\xA9"), L"/caf\u00e9");
  EXPECT_EQ(to_tstring("\xFF"), L"\xDCFF");
}

TEST(ServerAddress, NamesTheLoopbackPort) {
  // The listening address of a port.   50123 => "http://127.0.0.1:50123/"
  EXPECT_EQ(Server_Address(50123), L"http://127.0.0.1:50123/");
  EXPECT_EQ(Server_Address(50000), L"http://127.0.0.1:50000/");
  EXPECT_EQ(Server_Address(58191), L"http://127.0.0.1:58191/");
}

TEST(ServerBind, PortTakenIsReported) {
  // Built with port 0, and first.Port() then gives the port the second server asks for.
  Server first(L"/", 0);
  std::string error;
  ASSERT_TRUE(first.Bind(error));
  Server second(L"/", first.Port());
  // Binding a port already held must fail and leave a message in error.
  EXPECT_FALSE(second.Bind(error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace leafpress
