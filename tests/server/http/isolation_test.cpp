/*
 * Checks the request isolation rules. Authority_IsOurs and Origin_IsOurs test a Host-style
 * authority or an Origin value against the loopback names and one port. Isolation_Decide uses a
 * request's method and fields to sort it into served, refused, or a navigation from elsewhere. All
 * rows are built from kPort, so every spelling is compared against the same number.
 */
#include "server/http/isolation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace leafpress {
namespace {

constexpr uint16_t kPort = 50123;
// The decimal text of kPort, appended to build each authority and origin.
const std::string kP = std::to_string(kPort);

// The header's examples, each run by a row of the tests below:
//      browsers send no Fetch Metadata with it)      => kRefused
//      them                                           => kRefused
//   3. no `Sec-Fetch-Site` (curl, scripts, older browsers) => kOurs
//   4. `Sec-Fetch-Site` twice, or a value we do not know   => kRefused
//      the program opens)                             => kOurs
//      elsewhere)                                     => kForeignNavigation
//      anything else                                  => kRefused
//   "127.0.0.1:8080", 8080 => true      "LocalHost:8080", 8080 => true
//   "[::1]:8080", 8080     => true      "127.0.0.1", 8080      => false
//   "127.0.0.1:80", 8080   => false     "evil.example:8080"    => false
//   "127.0.0.2:8080"       => false     ""                     => false
//   "http://127.0.0.1:8080", 8080   => true
//   "http://[::1]:8080", 8080       => true
//   "https://127.0.0.1:8080", 8080  => false   (not what we serve)
//   "http://127.0.0.1:8081", 8080   => false   (another local server)
//   "http://127.0.0.1:8080/", 8080  => false   (no origin has a path)
//   "null", 8080                    => false

TEST(Isolation, AuthoritiesOfOurs) {
  struct Row { std::string authority; bool ours; };
  const Row rows[] = {
      {"127.0.0.1:" + kP, true},
      {"localhost:" + kP, true},
      {"LOCALHOST:" + kP, true},
      {"LocalHost:" + kP, true},
      {"[::1]:" + kP, true},
      {"127.0.0.1", false},
      {"localhost", false},
      {"[::1]", false},
      {"127.0.0.1:80", false},
      {"127.0.0.1:0" + kP, false},
      {"127.0.0.1:" + kP + "0", false},
      {"127.0.0.2:" + kP, false},
      {"evil.example:" + kP, false},
      {"localhost.evil.example:" + kP, false},
      {"xlocalhost:" + kP, false},
      {"[::2]:" + kP, false},
      {"[0:0:0:0:0:0:0:1]:" + kP, false},  // a spelling no browser writes
      {"::1:" + kP, false},
      {":" + kP, false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.authority);
    EXPECT_EQ(Authority_IsOurs(row.authority, kPort), row.ours);
  }
}

TEST(Isolation, OriginsOfOurs) {
  struct Row { std::string origin; bool ours; };
  // The scheme must be http, matched without regard to case, followed by an authority that passes
  // the same test. A path, a trailing blank, user info, a missing or malformed scheme, or the
  // literal null all fail. Another port on the same host fails too.
  const Row rows[] = {
      {"http://127.0.0.1:" + kP, true},
      {"http://localhost:" + kP, true},
      {"http://LocalHost:" + kP, true},
      {"HTTP://localhost:" + kP, true},
      {"http://[::1]:" + kP, true},
      {"null", false},
      {"", false},
      {"https://127.0.0.1:" + kP, false},
      {"ws://127.0.0.1:" + kP, false},
      {"http://127.0.0.1:" + kP + "/", false},
      {"http://127.0.0.1:" + kP + " ", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:41024", false},  // another local server: same site, not ours
      {"http://localhost:41024", false},
      {"http://evil.example:" + kP, false},
      {"http://user@127.0.0.1:" + kP, false},
      {"127.0.0.1:" + kP, false},
      {"http:/127.0.0.1:" + kP, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    EXPECT_EQ(Origin_IsOurs(row.origin, kPort), row.ours);
  }
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds only a request head with a fixed target. insert adds each pair as given, so a name listed
// twice becomes two fields, which the duplicate rows rely on.
http::request_header<> Head(http::verb method, const Fields& fields) {
  http::request_header<> head;
  head.method(method);
  head.target("/x");
  for (const auto& [name, value] : fields) head.insert(name, value);
  return head;
}

TEST(Isolation, Decisions) {
  using V = http::verb;
  using I = Isolation;
  // ours is the origin a page served from this port sends. other_port is the same host on another
  // port, which must count as foreign.
  const std::string ours = "http://127.0.0.1:" + kP;
  const std::string other_port = "http://127.0.0.1:41024";
  struct Row { const char* why; V method; Fields fields; Isolation expected; };
  // Requests with no Origin and no fetch metadata are served. A foreign, null or doubled Origin is
  // refused. A WebSocket upgrade is refused even with our Origin; it is found without regard to
  // case as a whole token in any Upgrade field. In these rows, cross-site or same-site metadata
  // yields kForeignNavigation only for a GET or HEAD navigation to a document with no foreign
  // Origin. An unknown or repeated Sec-Fetch-Site value is refused.
  const Row rows[] = {
      {"curl: no fields", V::get, {}, I::kOurs},
      {"a POST of a client that sends no Origin", V::post, {}, I::kOurs},
      {"our own page's fetch", V::post, {{"Origin", ours}, {"Sec-Fetch-Site", "same-origin"}}, I::kOurs},
      {"our Origin, no metadata", V::post, {{"Origin", ours}}, I::kOurs},
      {"typed address", V::get, {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}}, I::kOurs},
      {"foreign Origin, no metadata", V::get, {{"Origin", other_port}}, I::kRefused},
      {"foreign Origin, same-origin claimed", V::get,
       {{"Origin", other_port}, {"Sec-Fetch-Site", "same-origin"}}, I::kRefused},
      {"Origin null", V::get, {{"Origin", "null"}}, I::kRefused},
      {"Origin twice, both ours", V::get, {{"Origin", ours}, {"Origin", ours}}, I::kRefused},
      {"WebSocket handshake, no Origin", V::get, {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}},
       I::kRefused},
      {"WebSocket handshake of ours", V::get, {{"Upgrade", "websocket"}, {"Origin", ours}}, I::kRefused},
      {"WebSocket, other case", V::get, {{"Upgrade", "WebSocket"}}, I::kRefused},
      {"WebSocket in a list", V::get, {{"Upgrade", "h2c, websocket/13"}}, I::kRefused},
      {"WebSocket in a second field", V::get, {{"Upgrade", "h2c"}, {"Upgrade", " websocket "}},
       I::kRefused},
      {"another upgrade, ignored", V::get, {{"Upgrade", "h2c"}}, I::kOurs},
      {"a word that only holds the name", V::get, {{"Upgrade", "websockets"}}, I::kOurs},
      {"cross-site link", V::get,
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}},
       I::kForeignNavigation},
      {"same-site link", V::head,
       {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}},
       I::kForeignNavigation},
      {"same-site image", V::get,
       {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}},
       I::kRefused},
      {"same-site frame", V::get,
       {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}},
       I::kRefused},
      {"same-site form", V::post,
       {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}},
       I::kRefused},
      {"cross-site link with a foreign Origin", V::get,
       {{"Origin", other_port}, {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Dest", "document"}},
       I::kRefused},
      {"unknown site value", V::get, {{"Sec-Fetch-Site", "Same-Origin"}}, I::kRefused},
      {"site twice", V::get, {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Site", "none"}}, I::kRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row builds a fresh head, so no field carries over between rows.
    EXPECT_EQ(Isolation_Decide(Head(row.method, row.fields), kPort), row.expected);
  }
}

}  // namespace
}  // namespace leafpress
