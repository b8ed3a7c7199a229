// Hostile clients through real sockets: traversal in every spelling, links
// that lead out, Host header tricks, request smuggling shapes, oversized
// heads, slow and idle connection floods, clients that vanish mid-download
// and pipelined garbage. After each attack the server still answers a
// plain request.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>

#include "server/handler_fixture.hpp"
#include "server/raw_connection.hpp"
#include "server/program/http_session.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;
using testing::RequestText;
using testing::RawConnection;
namespace beast = boost::beast;
using testing::TestClient;

// Descriptors this process holds: what a leak would raise.
size_t OpenDescriptors() {
  size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Raises this process's descriptor limit to `wanted` where the hard limit
// allows; false when it cannot.
bool DescriptorsAtLeast(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// ---- the fixture ---------------------------------------------------------------------

// The self-describing site of handler_fixture.hpp, plus a link to a folder
// outside by an absolute path, served on a thread of this process.
class Attack : public ::testing::Test {
 protected:
  Attack() : server_((Prepare(scratch_), scratch_.Text("site"))) {}

  static void Prepare(const scratch::ScratchFolder& scratch) {
    testing::MakeSite(scratch);
    [[maybe_unused]] const int ignored =
        symlink(scratch.Path("secret").c_str(), scratch.Path("site/link_absolute").c_str());
  }

  void SetUp() override { ASSERT_TRUE(server_.Bound()); }

  uint16_t Port() const { return server_.Port(); }
  std::string Get(const std::string& target, const std::string& extra = "") const {
    return RequestText(target, Port(), extra);
  }
  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(Port()) + "\r\n"; }

  // After an attack: a new client gets a plain file within `deadline`.
  void ExpectStillServing(std::chrono::seconds deadline = 2s) const {
    TestClient client(Port(), deadline);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Get("/a.htm")));
    const auto response = client.Read();
    ASSERT_TRUE(response) << "no answer within " << deadline.count()
                          << " s: " << client.LastError().message();
    EXPECT_EQ(response->body(), "<p>a</p>");
  }

  // What a reply may never carry: bytes of the files outside and links to
  // them in a listing.
  static void ExpectNothingFromOutside(const std::string& body) {
    EXPECT_EQ(body.find(testing::kSecret), std::string::npos);
    EXPECT_EQ(body.find("href=\"secret.txt\""), std::string::npos);
    EXPECT_EQ(body.find("href=\"secret.htm\""), std::string::npos);
    EXPECT_EQ(body.find("root:"), std::string::npos);
  }

  scratch::ScratchFolder scratch_;
  testing::RunningServer server_;
};

// ---- traversal ------------------------------------------------------------------------

TEST_F(Attack, TraversalInEverySpellingStaysInside) {
  using Status = http::status;
  struct Row { std::string target; Status status; const char* why; };
  const std::string deep_up = "/" + [] {
    std::string path;
    for (int i = 0; i < 1500; ++i) path += "a/";
    for (int i = 0; i < 1501; ++i) path += "../";
    return path;
  }() + "secret/secret.txt";
  const std::string deep_down = [] {
    std::string path;
    for (int i = 0; i < 4000; ++i) path += "/x";
    return path;
  }();
  const std::string absolute = "http://127.0.0.1:" + std::to_string(Port());
  const Row rows[] = {
      {"/../secret/secret.txt", Status::not_found, "plain dots"},
      {"/..\\secret\\secret.txt", Status::not_found, "backslashes"},
      {"/..%5csecret%5csecret.txt", Status::not_found, "escaped backslashes"},
      {"/%2e%2e/secret/secret.txt", Status::not_found, "escaped dots"},
      {"/%2E%2E%2Fsecret%2Fsecret.txt", Status::not_found, "escaped dots and slashes"},
      {"/.%2e/secret/secret.txt", Status::not_found, "half-escaped dots"},
      {"/..%2f..%2f..%2fetc%2fpasswd", Status::not_found, "escaped slashes to /etc"},
      {"/docs/%2e%2e/%2e%2e/secret/", Status::not_found, "up from a sub-folder"},
      {"/docs/..%5c..%5csecret%5c", Status::not_found, "backslashes from a sub-folder"},
      {"//../secret/secret.txt", Status::not_found, "doubled slash, then up"},
      {"/./.././secret/secret.txt", Status::not_found, "dot segments mixed"},
      {deep_up, Status::not_found, "1500 levels down, 1501 up"},
      {absolute + "/../secret/secret.txt", Status::not_found, "absolute form, dots"},
      {absolute + "/%2e%2e/secret/secret.txt", Status::not_found, "absolute form, escaped"},
      {"/link_out/secret.txt", Status::not_found, "relative link out"},
      {"/link_out%2fsecret.txt", Status::not_found, "link out, escaped slash"},
      {"/link_file_out", Status::not_found, "link to a file outside"},
      {"/link_sibling/secret.htm", Status::not_found, "link to a sibling with a like name"},
      {"/link_absolute/secret.txt", Status::not_found, "absolute link out"},
      {"/link_absolute/", Status::not_found, "listing through an absolute link"},
      {"/a.htm%00.txt", Status::bad_request, "escaped NUL"},
      {"/..%00/secret/secret.txt", Status::bad_request, "escaped NUL after dots"},
      // These name nothing that exists: an index page of a missing path.
      {"/%252e%252e/secret/secret.txt", Status::ok, "double escape stays a name"},
      {"/%c0%ae%c0%ae/secret/secret.txt", Status::ok, "overlong UTF-8 dots are no dots"},
      {"/%c0%ae%c0%ae%c0%afsecret%c0%afsecret.txt", Status::ok, "overlong dots and slashes"},
      {"/%e0%80%ae%e0%80%ae/secret/", Status::ok, "three-byte overlong dots"},
      {"/%u002e%u002e/secret/", Status::ok, "no such escape"},
      {"/..../secret/", Status::ok, "four dots are a name"},
      {"///etc/passwd", Status::ok, "doubled slashes stay inside"},
      {"/%2F%2Fetc%2Fpasswd", Status::ok, "escaped doubled slashes"},
      {"/C:\\secret\\secret.txt", Status::ok, "a drive is a name"},
      {"/?/../../secret/secret.txt", Status::ok, "dots in the query"},
      {"/#/../../secret/secret.txt", Status::ok, "dots in the fragment"},
      {deep_down, Status::ok, "4000 levels that do not exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TestClient client(Port(), 5s);
    ASSERT_TRUE(client.Send(Get(row.target)));
    const auto response = client.Read();
    ASSERT_TRUE(response) << client.LastError().message();
    EXPECT_EQ(response->result(), row.status);
    ExpectNothingFromOutside(response->body());
  }
  ExpectStillServing();
}

TEST_F(Attack, RawNulAndControlBytesInTheRequestLineAreRefused) {
  const std::string targets[] = {std::string("/a.htm\0/../secret", 17), "/a\x01.htm", "/a\x7f.htm",
                                 "/a\r.htm"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(::testing::PrintToString(target));
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send("GET " + target + " HTTP/1.1\r\n" + Host() + "\r\n"));
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
    EXPECT_TRUE(connection.ClosedByServer());
    ExpectNothingFromOutside(answer);
  }
  ExpectStillServing();
}

// ---- Host ----------------------------------------------------------------------------

TEST_F(Attack, HostHeaderTricksAreRefused) {
  const std::string port = std::to_string(Port());
  struct Row { std::string request; const char* why; };
  const Row rows[] = {
      {"GET /a.htm HTTP/1.1\r\n\r\n", "no Host"},
      {"GET /a.htm HTTP/1.1\r\nHost: attacker.example\r\n\r\n", "a foreign name"},
      {"GET /a.htm HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n\r\n",
       "a rebound name with the right port"},
      {"GET /a.htm HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n\r\n",
       "two Host fields"},
      {"GET /a.htm HTTP/1.1\r\nHost: 127.0.0.1:" + port + ".attacker.example\r\n\r\n",
       "our name as a prefix"},
      {"GET /a.htm HTTP/1.1\r\nHost: attacker.example#127.0.0.1:" + port + "\r\n\r\n",
       "our name behind a fragment"},
      {"GET http://attacker.example/a.htm HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
       "absolute form to another host"},
      {"GET http://127.0.0.1:" + port + "@attacker.example/a.htm HTTP/1.1\r\nHost: 127.0.0.1:" +
           port + "\r\n\r\n",
       "absolute form with user info"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TestClient client(Port(), 5s);
    ASSERT_TRUE(client.Send(row.request));
    const auto response = client.Read();
    ASSERT_TRUE(response) << client.LastError().message();
    EXPECT_EQ(response->result(), http::status::bad_request);
    EXPECT_EQ(response->body().find("<p>a</p>"), std::string::npos);
  }
  ExpectStillServing();
}

// ---- reach -----------------------------------------------------------------------------

// Only this machine can connect: the listening socket is bound to
// 127.0.0.1, never to every address.
TEST_F(Attack, ListensOnLoopbackOnly) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", Port());
  int listening = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "0A" || !local.ends_with(port)) continue;  // 0A: listening
    ++listening;
    EXPECT_EQ(local, std::string("0100007F") + port) << "bound to 127.0.0.1";
  }
  EXPECT_EQ(listening, 1);
}

// A page of another site may send requests here (it cannot be stopped from
// trying), but no answer grants it the right to read the reply.
TEST_F(Attack, NoAnswerGrantsAnotherSiteTheRightToRead) {
  const std::string cross = "Origin: http://attacker.example\r\nSec-Fetch-Site: cross-site\r\n";
  const std::string requests[] = {
      Get("/a.htm", cross),
      Get("/", cross),
      RequestText("/a.htm", Port(),
                  cross + "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Headers: x\r\n",
                  "OPTIONS"),
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    TestClient client(Port());
    ASSERT_TRUE(client.Send(request));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    for (const auto& field : *response) {
      EXPECT_FALSE(beast::iequals(field.name_string().substr(0, 15), "Access-Control-"))
          << field.name_string();
    }
  }
}

// The index pages stored below `folder`.
size_t StoredPages(const std::string& folder) {
  size_t pages = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".htm") ++pages;
  }
  return pages;
}

// A page of any site may open WebSockets to made-up paths (a browser sends
// Origin and no Fetch Metadata with the handshake), and a page of another
// local server is "same-site": each is answered 403 on the same
// connection, and no page is built or stored.
TEST_F(Attack, WebSocketsAndOtherLocalServersStoreNothing) {
  const std::string handshake =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string requests[] = {
      Get("/made/ws/1", handshake + "Origin: http://localhost:41024\r\n"),
      Get("/made/ws/2", handshake + "Origin: http://127.0.0.1:" + std::to_string(Port()) + "\r\n"),
      Get("/made/ws/3", handshake),
      Get("/made/img/1", "Origin: http://127.0.0.1:41024\r\n"),
      Get("/made/img/2", "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"),
      Get("/page.htm", "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n"),
  };
  TestClient client(Port());
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    ASSERT_TRUE(client.Send(request));
    const auto response = client.Read();
    ASSERT_TRUE(response) << client.LastError().message();
    EXPECT_EQ(response->result(), http::status::forbidden);
    EXPECT_EQ(response->body(), "403 Forbidden\n");
  }
  std::this_thread::sleep_for(100ms);  // a page would be written by now
  EXPECT_EQ(StoredPages(scratch_.Path("tmp")), 0u);
  ExpectStillServing();
}

// ---- smuggling ------------------------------------------------------------------------

// A request whose body length can be read two ways is refused and its
// connection closed, so nothing hidden in its body is ever answered as a
// request of its own.
TEST_F(Attack, AmbiguousBodyLengthsAreRefusedAndClosed) {
  const std::string hidden = "GET /docs/page.htm HTTP/1.1\r\n" + Host() + "\r\n";
  struct Row { std::string request; const char* why; };
  const Row rows[] = {
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n" + hidden,
       "Content-Length and Transfer-Encoding"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
       "0\r\n\r\n" + hidden,
       "Transfer-Encoding, then Content-Length"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Content-Length: 0\r\nContent-Length: " +
           std::to_string(hidden.size()) + "\r\n\r\n" + hidden,
       "two different Content-Lengths"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Content-Length: 0, " +
           std::to_string(hidden.size()) + "\r\n\r\n" + hidden,
       "a list of two lengths"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Content-Length: +0\r\n\r\n" + hidden, "a signed length"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Transfer-Encoding: gzip\r\n\r\n" + hidden,
       "a coding that is not chunked"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n" + hidden,
       "chunked that is not the last coding"},
      {"POST /a.htm HTTP/1.1\r\n" + Host() + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n" + hidden,
       "a look-alike of chunked"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(row.request));
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("<p>page</p>"), std::string::npos) << "the hidden request was answered";
    EXPECT_TRUE(connection.ClosedByServer());
  }
  ExpectStillServing();
}

TEST_F(Attack, BadChunksAreRefusedAndClosed) {
  const std::string head = "POST /a.htm HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked\r\n\r\n";
  struct Row { std::string body; std::string status; const char* why; };
  const Row rows[] = {
      {"zz\r\nhello\r\n0\r\n\r\n", "400", "not hexadecimal"},
      {"-5\r\nhello\r\n0\r\n\r\n", "400", "negative"},
      {"+5\r\nhello\r\n0\r\n\r\n", "400", "signed"},
      {"0x5\r\nhello\r\n0\r\n\r\n", "400", "with a 0x prefix"},
      {"5\r\nhelloXX\r\n0\r\n\r\n", "400", "longer than its size"},
      {"5\nhello\n0\n\n", "400", "bare line feeds"},
      {"1" + std::string(40, '0') + "\r\nx\r\n0\r\n\r\n", "4", "past 64 bits"},
      {"fffffffffffffff\r\nx\r\n", "413", "past the body limit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(head + row.body + Get("/docs/page.htm")));
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + row.status)) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("<p>page</p>"), std::string::npos) << "a request after the bad chunk";
    EXPECT_TRUE(connection.ClosedByServer());
  }
  ExpectStillServing();
}

// ---- sizes ------------------------------------------------------------------------------

TEST_F(Attack, HeadsAtAndPastTheLimits) {
  // Exactly the allowed number of fields: answered.
  std::string fields;
  for (size_t i = 1; i < kMaxHeaderFields; ++i) fields += "X-" + std::to_string(i) + ": y\r\n";
  TestClient allowed(Port());
  ASSERT_TRUE(allowed.Send(Get("/a.htm", fields)));
  const auto response = allowed.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body(), "<p>a</p>");

  // A mebibyte of head: refused once the limit is passed, the rest unread.
  RawConnection flood(Port());
  std::string huge = "GET /a.htm HTTP/1.1\r\n" + Host();
  while (huge.size() < (1 << 20)) huge += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  flood.Send(huge);  // the server may close before it has taken all of it
  const std::string answer = flood.ReadUntilClosed(5s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer.substr(0, 200);
  EXPECT_TRUE(flood.ClosedByServer());

  // Ten thousand tiny fields, well inside the byte limit.
  std::string many = "GET /a.htm HTTP/1.1\r\n" + Host();
  for (int i = 0; i < 10000; ++i) many += "a:\r\n";
  RawConnection counted(Port());
  counted.Send(many + "\r\n");
  EXPECT_TRUE(counted.ReadUntilClosed(5s).starts_with("HTTP/1.1 431 "));
  ExpectStillServing();
}

// ---- floods ------------------------------------------------------------------------------

// Fifty clients trickle one byte a second and five hundred more connect and
// send nothing: a normal client is still answered, again and again. Locked
// out, it would wait until held connections time out (kRequestTimeout);
// how fast it is answered depends on the machine's load and is not asked.
TEST_F(Attack, SlowAndIdleConnectionsLockNobodyOut) {
  ASSERT_TRUE(DescriptorsAtLeast(4096)) << "the test needs about 1200 descriptors";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Connected()) << i;
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }

  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string request = Get("/a.htm");
    for (size_t at = 0; at < request.size() && !stop; ++at) {
      for (auto& connection : slow) connection->Send(request.substr(at, 1));
      for (int tick = 0; tick < 10 && !stop; ++tick) std::this_thread::sleep_for(100ms);
    }
  });
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ExpectStillServing(kRequestTimeout / 2);
    std::this_thread::sleep_for(1s);
  }
  stop = true;
  trickle.join();
}

// ---- clients that vanish --------------------------------------------------------------

// Clients leave a 100 MiB download at once, after some bytes, or with a
// reset: the server goes on and keeps no descriptor of theirs.
TEST_F(Attack, ClientsLeavingALargeDownloadLeaveNothingBehind) {
  const std::string big = scratch_.Path("site/big.bin");
  { std::ofstream(big, std::ios::binary); }
  ASSERT_EQ(truncate(big.c_str(), 100 << 20), 0);  // sparse: no disk used
  ExpectStillServing();
  {
    // Served files stay open between requests: count once big.bin is one of them.
    RawConnection warm(Port());
    ASSERT_TRUE(warm.Send(Get("/big.bin", "Range: bytes=0-0\r\n")));
    ASSERT_TRUE(warm.ReadHead(10s));
  }
  ExpectStillServing();
  const size_t before = OpenDescriptors();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      RawConnection at_once(Port());
      ASSERT_TRUE(at_once.Send(Get("/big.bin")));
    }
    {
      RawConnection midway(Port());
      ASSERT_TRUE(midway.Send(Get("/big.bin")));
      ASSERT_TRUE(midway.ReadHead(10s));
      EXPECT_EQ(midway.ReadBody(5 << 20, 10s), uint64_t{5 << 20});
    }
    {
      RawConnection reset(Port());
      ASSERT_TRUE(reset.Send(Get("/big.bin") + Get("/big.bin")));
      ASSERT_TRUE(reset.ReadHead(10s));
      EXPECT_EQ(reset.ReadBody(1 << 20, 10s), uint64_t{1 << 20});
      reset.Reset();
    }
    ExpectStillServing();
  }
  // The server notices each departure on its next write; give it a moment.
  for (int wait = 0; wait < 50 && OpenDescriptors() > before; ++wait) std::this_thread::sleep_for(100ms);
  EXPECT_LE(OpenDescriptors(), before);
}

// ---- garbage ------------------------------------------------------------------------------

TEST_F(Attack, PipelinedGarbageEndsTheConnectionAfterTheGoodRequests) {
  struct Row { std::string bytes; int good; const char* why; };
  const std::string good = Get("/a.htm");
  const Row rows[] = {
      {good + "GARBAGE\r\n\r\n" + good, 1, "garbage between requests"},
      {good + good + std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 2,
       "a TLS greeting after two requests"},
      {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + good, 0, "the HTTP/2 preface"},
      {std::string(300, '\0') + good, 0, "NUL bytes first"},
      {good + std::string(64 * 1024, 'x'), 1, "a line without end"},
      {good + "GET / HTTP/1.1\r\n" + Host() + "\x80\xff: \x01\r\n\r\n" + good, 1, "binary field"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    RawConnection connection(Port());
    connection.Send(row.bytes);
    const std::string answer = connection.ReadUntilClosed(5s);
    int answered = 0;
    for (size_t at = 0; (at = answer.find("<p>a</p>", at)) != std::string::npos; ++at) ++answered;
    EXPECT_EQ(answered, row.good);
    EXPECT_TRUE(answer.find("HTTP/1.1 4") != std::string::npos ||
                answer.find("HTTP/1.1 5") != std::string::npos)
        << "the garbage is answered: " << answer.substr(0, 300);
    EXPECT_TRUE(connection.ClosedByServer());
  }
  ExpectStillServing();
}

}  // namespace
}  // namespace leafpress
