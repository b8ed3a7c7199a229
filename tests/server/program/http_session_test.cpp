#include "server/program/http_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#ifndef _WIN32  // a raw connection speaks POSIX sockets
#include "server/handler_fixture.hpp"
#include "server/raw_connection.hpp"
#include "server/server_fixture.hpp"
#endif

namespace leafpress {
namespace {

const char* NameOf(BodySource source) {
  switch (source) {
    case BodySource::kNone: return "none";
    case BodySource::kMemory: return "memory";
    case BodySource::kSharedBuffer: return "shared buffer";
    case BodySource::kFileToSocket: return "file to socket";
  }
  return "?";
}

// Each row: a body of a text and then a part of a file or of kept bytes,
// `sent` bytes of it gone, and where its next bytes come from. The part is
// given by its offset and length; kept: the bytes are in memory.
TEST(BodyNextSource, FollowsWhatIsLeft) {
  struct Row {
    const char* text;
    uint64_t sent;
    uint64_t part_offset;
    uint64_t part_length;
    bool kept;
    const char* source;
  };
  constexpr uint64_t kMiB = 1024 * 1024;
  const Row rows[] = {
      {"", 0, 0, 0, false, "none"},
      {"abc", 0, 0, 0, false, "memory"},
      // text "abc", 1 sent                      => kMemory
      {"abc", 1, 0, 0, false, "memory"},
      // text "abc", 3 sent, nothing after       => kNone
      {"abc", 3, 0, 0, false, "none"},
      // the file's kept bytes, any part left    => kMemory
      {"", 0, 0, 1000, true, "memory"},
      {"", 0, 990, 10, true, "memory"},
      // 1 .. 4 KiB of the file left             => kSharedBuffer (leaves with the head)
      {"", 0, 0, 1, false, "shared buffer"},
      {"", 0, 0, kInlineFileBytes, false, "shared buffer"},
      // 4 KiB + 1 .. 1 MiB left                 => kFileToSocket
      {"", 0, 0, kInlineFileBytes + 1, false, "file to socket"},
      {"", 0, 0, 64 * 1024, false, "file to socket"},
      {"", 0, 0, kCopiedBodyBytes, false, "file to socket"},
      // more than 1 MiB left                    => kSharedBuffer (a 64 KiB piece)
      {"", 0, 0, kCopiedBodyBytes + 1, false, "shared buffer"},
      {"", 0, 0, 100 * kMiB, false, "shared buffer"},
      // The last MiB of a long body and the last bytes of any file.
      {"", 0, 99 * kMiB, kMiB, false, "file to socket"},
      {"", 0, 100 * kMiB - 5, 5, false, "shared buffer"},
      {"", 100 * kMiB - 5, 0, 100 * kMiB, false, "shared buffer"},
      // Pieces in turn: the text, then the file.
      {"abc", 2, 0, 5000, false, "memory"},
      {"abc", 3, 0, 5000, false, "file to socket"},
      {"abc", 3, 0, 5000, true, "memory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " sent " + std::to_string(row.sent) + ", part " +
                 std::to_string(row.part_offset) + "+" + std::to_string(row.part_length) +
                 (row.kept ? ", kept" : ""));
    Body body;
    body.Text(row.text);
    if (row.kept) {
      const auto bytes = std::make_shared<const std::string>(row.part_offset + row.part_length, 'k');
      body.Shared(bytes, row.part_offset, row.part_length);
    } else {
      body.FilePart(row.part_offset, row.part_length);
    }
    body.Consume(row.sent);
    EXPECT_STREQ(NameOf(Body_NextSource(body)), row.source);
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
