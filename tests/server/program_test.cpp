// The built program, started as a child process on loopback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <fstream>

#include "server/handler_fixture.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using testing::RequestText;
using testing::RunningProgram;
using testing::TestClient;

// Both requests go out in one write and both answers are read before any output is checked, so the
// four lines below appear in request order. For each request the program prints two lines: first
// the target as sent, then the served folder joined to the target. That second line drops the
// query, decodes %20 to a space and writes each slash as a backslash.
TEST(Program, PrintsItsAddressThenTwoLinesPerRequest) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  RunningProgram program(scratch.Path("site"));
  ASSERT_NE(program.Port(), 0);
  // The program picks its own port, and the test accepts only one from 50000 to 58191 inclusive.
  EXPECT_GE(program.Port(), 50000);
  EXPECT_LE(program.Port(), 58191);
  EXPECT_EQ(program.AddressLine(), "http://127.0.0.1:" + std::to_string(program.Port()) + "/");

  TestClient client(program.Port());
  ASSERT_TRUE(client.Send(RequestText("/docs/a%20b.htm?x=1", program.Port()) +
                          RequestText("/a.htm", program.Port())));
  ASSERT_TRUE(client.Read());
  ASSERT_TRUE(client.Read());
  const std::string folder = scratch.Path("site");
  EXPECT_EQ(program.ReadLine(), "/docs/a%20b.htm?x=1");
  // Traced from the first request: the target /docs/a%20b.htm?x=1 becomes the folder followed by
  // \docs\a b.htm.
  EXPECT_EQ(program.ReadLine(), folder + "\\docs\\a b.htm");
  EXPECT_EQ(program.ReadLine(), "/a.htm");
  EXPECT_EQ(program.ReadLine(), folder + "\\a.htm");
}

TEST(Program, ServesTheFolderOfAFile) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  // Given a file instead of a folder, the program serves the file's folder and adds the file name
  // after the final slash of its address line. A file without an extension in that folder is still
  // served.
  RunningProgram program(scratch.Path("site/a.htm"));
  ASSERT_NE(program.Port(), 0);
  EXPECT_EQ(program.AddressLine(), "http://127.0.0.1:" + std::to_string(program.Port()) + "/a.htm");
  TestClient client(program.Port());
  ASSERT_TRUE(client.Send(RequestText("/README", program.Port())));
  EXPECT_EQ(client.Read()->body(), "readme");
}

// The stored index page of a name, wherever below the temporary folder the
// work folder put it; "" when there is none. Pages are stored by a thread
// of their own, as a rule before they are answered: a busy machine may let
// one come a moment later, so a page is looked for up to two seconds.
std::string StoredPage(const scratch::ScratchFolder& scratch, const std::string& name) {
  // The walk is retried up to 40 times with a 50 ms pause between tries, which gives the two
  // seconds. The error_code form keeps a missing tmp folder from throwing, so that case is simply
  // retried.
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(scratch.Path("tmp"), error)) {
      // The first file with a matching name at any depth wins.
      if (entry.path().filename() == name) return scratch::Contents(entry.path().string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// Three requests go out in one write: the root index, a plain file and the /docs/ index. Stored
// copies are named after the port followed by a four-digit count.
TEST(Program, IndexPagesAreStoredNumberedAndSent) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  RunningProgram program(scratch.Path("site"));
  ASSERT_NE(program.Port(), 0);
  const std::string port = std::to_string(program.Port());
  TestClient client(program.Port());
  ASSERT_TRUE(client.Send(RequestText("/", program.Port()) + RequestText("/a.htm", program.Port()) +
                          RequestText("/docs/", program.Port())));
  const auto first = client.Read();
  const auto file = client.Read();
  const auto second = client.Read();
  ASSERT_TRUE(first && file && second);
  EXPECT_EQ(file->body(), "<p>a</p>");

  // Index pages are counted from 0001. The file request between the two indexes takes no number,
  // so the /docs/ index becomes _0002.
  const std::string first_stored = StoredPage(scratch, port + "_0001.htm");
  const std::string second_stored = StoredPage(scratch, port + "_0002.htm");
  EXPECT_EQ(first_stored, first->body());
  EXPECT_EQ(second_stored, second->body()) << "the file request between did not count";
  // Only two index pages were requested, so no third copy may exist. This check waits the full two
  // seconds before passing.
  EXPECT_EQ(StoredPage(scratch, port + "_0003.htm"), "");
  EXPECT_TRUE(first_stored.starts_with("<html")) << "no byte-order mark";
  // Links in the index are relative: the root page links to docs/ and the docs page links to
  // page.htm.
  EXPECT_NE(first_stored.find("href=\"docs/\""), std::string::npos);
  EXPECT_NE(second_stored.find("href=\"page.htm\""), std::string::npos);
  EXPECT_EQ((*first)[testing::http::field::content_type], "text/html");
}

// A gigabyte streamed from the file: the server's memory stays flat.
TEST(Program, GigabyteFileWithFlatMemory) {
  // This is 2^30 = 1,073,741,824 bytes.
  constexpr uint64_t kSize = 1ull << 30;
  scratch::ScratchFolder scratch;
  scratch.Write("site/small.htm", "x");
  const std::string big = scratch.Path("site/big.bin");
  { std::ofstream(big, std::ios::binary); }
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kSize)), 0);  // sparse: no disk used

  RunningProgram program(scratch.Path("site"));
  ASSERT_NE(program.Port(), 0);
  // A first small request runs before the baseline is taken, so the memory cost of serving any
  // first request is already in the peak.
  TestClient warm(program.Port());
  ASSERT_TRUE(warm.Send(RequestText("/small.htm", program.Port())));
  ASSERT_TRUE(warm.Read());
  // VmHWM is the process's peak resident memory in KiB, read from /proc; it can only grow.
  const long before_kib = program.StatusKiB("VmHWM");
  ASSERT_GT(before_kib, 0);

  // Each step of this client may take up to 120 s instead of the default 20 s, because a whole
  // gigabyte must cross loopback.
  TestClient client(program.Port(), std::chrono::seconds(120));
  ASSERT_TRUE(client.Send(RequestText("/big.bin", program.Port())));
  // The body is read into a reused 4 MiB chunk and dropped, so the test process never holds the
  // gigabyte itself.
  EXPECT_EQ(client.ReadAndDropBody(kSize), kSize);
  const long after_kib = program.StatusKiB("VmHWM");
  // 8 * 1024 KiB is 8 MiB of allowed growth in the peak.
  EXPECT_LT(after_kib - before_kib, 8 * 1024) << "peak grew while streaming";
#if !defined(__SANITIZE_ADDRESS__)
  // This check is skipped under AddressSanitizer, whose own bookkeeping raises resident memory.
  EXPECT_LT(after_kib, 32 * 1024) << "peak resident memory";
#endif
}

}  // namespace
}  // namespace leafpress
