#include "fs/file_write.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/scratch_folder.hpp"
#include "support/trace_files.hpp"

namespace leafpress {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class FileWriteTest : public ::testing::Test {
 protected:
  scratch::ScratchFolder scratch_;
};

TEST_F(FileWriteTest, SavesTextWithAndWithoutByteOrderMark) {
  struct Row { const char* name; std::wstring text; bool bom; std::string bytes; };
  const Row rows[] = {
      {"empty", L"", false, ""},
      {"empty with mark", L"", true, "\xEF\xBB\xBF"},
      {"text", L"A\u00e9\u20ac", false, "\x41\xC3\xA9\xE2\x82\xAC"},
      {"text with mark", L"<p>\u00e9</p>", true, "\xEF\xBB\xBF<p>\xC3\xA9</p>"},
      {"cut at null", std::wstring(L"ab\0cd", 5), false, "ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring path = scratch_.Text("page.htm");
    EXPECT_TRUE(SaveUTF8(path.c_str(), row.text, row.bom));
    EXPECT_EQ(scratch::Contents(scratch_.Path("page.htm")), row.bytes);
  }
}

TEST_F(FileWriteTest, SaveReplacesAnEarlierFile) {
  const std::string path = scratch_.Write("page.htm", "an older and longer page");
  EXPECT_TRUE(SaveUTF8(scratch_.Text("page.htm").c_str(), L"new", false));
  EXPECT_EQ(scratch::Contents(path), "new");
}

TEST_F(FileWriteTest, EmptyByteListMakesAnEmptyFile) {
  const std::string path = scratch_.Write("old.bin", "old");
  EXPECT_TRUE(v_c_Save(scratch_.Text("old.bin").c_str(), {}, 0));
  EXPECT_TRUE(scratch::Exists(path));
  EXPECT_EQ(scratch::Contents(path), "");
}

// A file that stays empty after bytes were written (here the null device)
// is written twelve times from count 0, with 10 ms between attempts, and
// gives false without a trace line. From count 11 one attempt is made.
TEST_F(FileWriteTest, AFileThatStaysEmptyIsWrittenTwelveTimes) {
  auto start = Clock::now();
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a', 'b'}, 0));
  EXPECT_GE(MillisecondsSince(start), 11 * 10);  // eleven pauses between twelve writes
  start = Clock::now();
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a'}, 11));
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a'}, 10));
  EXPECT_GE(MillisecondsSince(start), 10);
  EXPECT_FALSE(scratch::Exists(scratch_.Path("home/.local/share/Temp")));
}

TEST_F(FileWriteTest, OpenFileOfAnEmptyPathGivesNothing) {
  EXPECT_EQ(Open_File(L"", L"wb", 10), nullptr);
  EXPECT_EQ(Open_File(nullptr, L"wb", 10), nullptr);
}

// Ten attempts a second, at least one, each failed attempt followed by a
// 100 ms pause.
TEST_F(FileWriteTest, OpenFileRetriesForItsWaitingTime) {
  const std::wstring path = scratch_.Text("missing/file.txt");
  struct Row { int wait_sec; long long at_least_ms; };
  const Row rows[] = {{0, 100}, {-5, 100}, {1, 1000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wait_sec);
    const auto start = Clock::now();
    EXPECT_EQ(Open_File(path.c_str(), L"wb", row.wait_sec), nullptr);
    EXPECT_GE(MillisecondsSince(start), row.at_least_ms);
  }
}

TEST_F(FileWriteTest, OpenFileSucceedsOnceTheFileCanBeOpened) {
  const std::wstring path = scratch_.Text("later/file.txt");
  std::thread maker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    scratch_.MakeFolder("later");
  });
  const auto start = Clock::now();
  std::FILE* file = Open_File(path.c_str(), L"ab", 10);
  const long long waited = MillisecondsSince(start);
  maker.join();
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_GE(waited, 300);
  EXPECT_TRUE(scratch::Exists(scratch_.Path("later/file.txt")));
}

// About ten seconds of attempts (100 of them), then false and one line in the
// trace log.
TEST_F(FileWriteTest, SavingIntoAMissingFolderGivesUpAndTraces) {
  const std::wstring path = scratch_.Text("missing/page.htm");
  const auto start = Clock::now();
  EXPECT_FALSE(SaveUTF8(path.c_str(), L"text", false));
  EXPECT_GE(MillisecondsSince(start), 10000);
  const auto entries = fixtures::TraceEntries(scratch_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, L"Can't open wb  " + path);
}

}  // namespace
}  // namespace leafpress
