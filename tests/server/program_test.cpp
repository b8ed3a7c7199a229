// The built program, started as a child process on loopback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "server/handler_fixture.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using testing::RequestText;
using testing::RunningProgram;
using testing::TestClient;

TEST(Program, PrintsItsAddressThenTwoLinesPerRequest) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  RunningProgram program(scratch.Path("site"));
  ASSERT_NE(program.Port(), 0);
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
  EXPECT_EQ(program.ReadLine(), folder + "\\docs\\a b.htm");
  EXPECT_EQ(program.ReadLine(), "/a.htm");
  EXPECT_EQ(program.ReadLine(), folder + "\\a.htm");
}

TEST(Program, ServesTheFolderOfAFile) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  RunningProgram program(scratch.Path("site/a.htm"));
  ASSERT_NE(program.Port(), 0);
  TestClient client(program.Port());
  ASSERT_TRUE(client.Send(RequestText("/README", program.Port())));
  EXPECT_EQ(client.Read()->body(), "readme");
}

// A gigabyte streamed from the file: the server's memory stays flat.
TEST(Program, GigabyteFileWithFlatMemory) {
  constexpr uint64_t kSize = 1ull << 30;
  scratch::ScratchFolder scratch;
  scratch.Write("site/small.htm", "x");
  const std::string big = scratch.Path("site/big.bin");
  { std::ofstream(big, std::ios::binary); }
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kSize)), 0);  // sparse: no disk used

  RunningProgram program(scratch.Path("site"));
  ASSERT_NE(program.Port(), 0);
  TestClient warm(program.Port());
  ASSERT_TRUE(warm.Send(RequestText("/small.htm", program.Port())));
  ASSERT_TRUE(warm.Read());
  const long before_kib = program.StatusKiB("VmHWM");
  ASSERT_GT(before_kib, 0);

  TestClient client(program.Port(), std::chrono::seconds(120));
  ASSERT_TRUE(client.Send(RequestText("/big.bin", program.Port())));
  EXPECT_EQ(client.ReadAndDropBody(kSize), kSize);
  const long after_kib = program.StatusKiB("VmHWM");
  EXPECT_LT(after_kib - before_kib, 8 * 1024) << "peak grew while streaming";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(after_kib, 32 * 1024) << "peak resident memory";
#endif
}

}  // namespace
}  // namespace leafpress
