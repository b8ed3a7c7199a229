#include "server/program/http_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/handler_fixture.hpp"
#include "server/raw_connection.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

const char* NameOf(BodySource source) {
  switch (source) {
    case BodySource::kNone: return "none";
    case BodySource::kText: return "text";
    case BodySource::kKeptBytes: return "kept";
    case BodySource::kSharedBuffer: return "shared buffer";
    case BodySource::kFileToSocket: return "file to socket";
  }
  return "?";
}

// Each row: what is left of a reply's body, and where its next bytes come
// from. A file body is given by what is left of it (offset and length) and
// the size of the kept bytes (0: none kept).
TEST(BodyNextSource, FollowsWhatIsLeft) {
  struct Row {
    const char* text;
    std::size_t text_sent;
    uint64_t file_offset;
    uint64_t file_length;
    std::size_t kept;
    const char* source;
  };
  constexpr uint64_t kMiB = 1024 * 1024;
  const Row rows[] = {
      {"", 0, 0, 0, 0, "none"},
      {"abc", 0, 0, 0, 0, "text"},
      {"abc", 1, 0, 0, 0, "text"},
      {"abc", 3, 0, 0, 0, "none"},
      {"", 0, 0, 1000, 1000, "kept"},
      {"", 0, 990, 10, 1000, "kept"},
      {"", 0, 0, 1, 0, "shared buffer"},
      {"", 0, 0, kInlineFileBytes, 0, "shared buffer"},
      {"", 0, 0, kInlineFileBytes + 1, 0, "file to socket"},
      {"", 0, 0, 64 * 1024, 0, "file to socket"},
      {"", 0, 0, kCopiedBodyBytes, 0, "file to socket"},
      {"", 0, 0, kCopiedBodyBytes + 1, 0, "shared buffer"},
      {"", 0, 0, 100 * kMiB, 0, "shared buffer"},
      // The last MiB of a long body and the last bytes of any file.
      {"", 0, 99 * kMiB, kMiB, 0, "file to socket"},
      {"", 0, 100 * kMiB - 5, 5, 0, "shared buffer"},
      // Kept bytes that do not hold what is left are not used.
      {"", 0, 0, 2000, 1000, "shared buffer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " sent " + std::to_string(row.text_sent) + ", file " +
                 std::to_string(row.file_offset) + "+" + std::to_string(row.file_length) +
                 ", kept " + std::to_string(row.kept));
    Reply reply;
    reply.text = row.text;
    reply.file_offset = row.file_offset;
    reply.file_length = row.file_length;
    if (row.kept > 0) reply.file_bytes = std::make_shared<const std::string>(row.kept, 'k');
    EXPECT_STREQ(NameOf(Body_NextSource(reply, row.text_sent)), row.source);
  }
}

#ifndef _WIN32
// A request refused before it is handled shows its two console lines, as
// every request does, once its request line could be read; one whose
// request line could not be read shows none.
TEST(SessionRefusal, ShowsTheConsoleLinesOfTheTargetRead) {
  using namespace std::chrono_literals;
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  testing::RunningServer server(scratch.Text("site"));
  ASSERT_TRUE(server.Bound());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  const std::string folder = scratch.Path("site");
  struct Row { std::string request, status, lines; };
  const Row rows[] = {
      {"GET /a%20b.htm?x HTTP/1.1\r\n" + host + "no colon here\r\n\r\n", "400",
       "/a%20b.htm?x\n" + folder + "\\a b.htm\n"},
      {"GET /docs/ HTTP/1.1\r\n" + host + std::string(20000, 'x') + ": y\r\n\r\n", "431",
       "/docs/\n" + folder + "\\docs\\\n"},
      {"GET /a.htm HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", "400",
       "/a.htm\n" + folder + "\\a.htm\n"},
      {"GET /a\x01.htm HTTP/1.1\r\n" + host + "\r\n", "400", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    const std::size_t before = server.Console().size();
    testing::RawConnection connection(server.Port());
    ASSERT_TRUE(connection.Send(row.request));
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + row.status + " ")) << answer.substr(0, 80);
    EXPECT_EQ(server.Console().substr(before), row.lines);
  }
}
#endif

}  // namespace
}  // namespace leafpress
