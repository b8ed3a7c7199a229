#include "fs/file_write.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "support/trace_files.hpp"

namespace leafpress {
namespace {

// n pauses of the same length.
std::vector<uint32_t> Pauses(size_t n, uint32_t milliseconds) {
  return std::vector<uint32_t>(n, milliseconds);
}

// Every writer's pause is counted and takes no time.
class FileWriteTest : public ::testing::Test {
 protected:
  scratch::ScratchFolder scratch_;
  fixtures::CountedPauses pauses_;
};

TEST_F(FileWriteTest, SavesTextWithAndWithoutByteOrderMark) {
  struct Row { const char* name; std::wstring text; bool bom; std::string bytes; };
  const Row rows[] = {
      // (L"", false) => an empty file, true
      {"empty", L"", false, ""},
      // (L"", true)  => the file holds EF BB BF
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
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a', 'b'}, 0));
  EXPECT_EQ(pauses_.Take(), Pauses(11, 10));  // eleven pauses between twelve writes
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a'}, 11));
  EXPECT_EQ(pauses_.Take(), Pauses(0, 10));
  EXPECT_FALSE(v_c_Save(L"/dev/null", {'a'}, 10));
  EXPECT_EQ(pauses_.Take(), Pauses(1, 10));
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
  struct Row { int wait_sec; size_t attempts; };
  // wait_sec 0 or below  => one attempt
  // wait_sec 10          => up to 100 attempts over about ten seconds
  const Row rows[] = {{0, 1}, {-5, 1}, {1, 10}, {10, 100}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wait_sec);
    EXPECT_EQ(Open_File(path.c_str(), L"wb", row.wait_sec), nullptr);
    EXPECT_EQ(pauses_.Take(), Pauses(row.attempts, 100));
  }
}

// The folder appears during the third pause: the fourth attempt opens.
TEST_F(FileWriteTest, OpenFileSucceedsOnceTheFileCanBeOpened) {
  const std::wstring path = scratch_.Text("later/file.txt");
  pauses_.At(3, [this] { scratch_.MakeFolder("later"); });
  std::FILE* file = Open_File(path.c_str(), L"ab", 10);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(pauses_.Take(), Pauses(3, 100));
  EXPECT_TRUE(scratch::Exists(scratch_.Path("later/file.txt")));
}

// Ten seconds of attempts (100 of them, each followed by 100 ms), then false
// and one line in the trace log.
TEST_F(FileWriteTest, SavingIntoAMissingFolderGivesUpAndTraces) {
  const std::wstring path = scratch_.Text("missing/page.htm");
  EXPECT_FALSE(SaveUTF8(path.c_str(), L"text", false));
  EXPECT_EQ(pauses_.Take(), Pauses(100, 100));
  const auto entries = fixtures::TraceEntries(scratch_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, L"Can't open wb  " + path);
}

}  // namespace
}  // namespace leafpress
