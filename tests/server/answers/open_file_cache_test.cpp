#include "server/answers/open_file_cache.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "platform/scratch_folder.hpp"
#include "server/http/target_path.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// A clock this far ahead of the real one, so that a file just written
// counts as settled.
int64_t g_seconds_ahead = 0;
int64_t ClockAhead() { return platform::CurrentTime() + g_seconds_ahead; }

class OpenFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("site/a.htm", "first");
    scratch_.Write("site/docs/page.htm", "page");
    if (platform::OpenFolderHandle(scratch_.Text("site"), root_) != 0) {
      GTEST_SKIP() << "no quick way to open files below a folder here";
    }
    g_seconds_ahead = 0;
    cache_ = std::make_unique<OpenFileCache>(root_, &ClockAhead);
    if (!cache_->Keeps()) GTEST_SKIP() << "the scratch folder is on no local file system";
  }

  // What Open gives for a target: the file's bytes, "<folder>", or "<error N>".
  // Kept bytes, when there are any, must be the file's bytes.
  std::string Read(const std::wstring& target) {
    CachedFile cached;
    const int error = cache_->Open(Target_RelativePath(Target_Resolve(target)), cached);
    if (error != 0) return "<error " + std::to_string(error) + ">";
    if (cached.status.is_folder) return "<folder>";
    std::string bytes(cached.status.size, '\0');
    std::size_t got = 0;
    EXPECT_EQ(platform::ReadFilePart(cached.file, 0, bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    if (cached.bytes) {
      EXPECT_EQ(*cached.bytes, bytes) << "kept bytes differ from the file's";
    }
    return bytes;
  }

  // Whether the cache gives kept bytes for a target now.
  bool GivesKeptBytes(const std::wstring& target) {
    CachedFile cached;
    return cache_->Open(Target_RelativePath(Target_Resolve(target)), cached) == 0 && cached.bytes != nullptr;
  }

  // Writes `bytes` to the file `below` (then does `after`) until the file's
  // modification or change time differs from before: two writes within one
  // tick of the file system's clock leave them as they were. Fails after 2 s.
  void WriteUntilTimesMove(const std::string& below, const std::string& bytes,
                           const std::function<void()>& after = {}) {
    const auto times = [&] {
      platform::FileStatus status;
      EXPECT_EQ(platform::QueryStatus(scratch_.Text(below), status), 0) << below;
      return std::tuple(status.modify_seconds, status.modify_nanoseconds, status.change_seconds,
                        status.change_nanoseconds);
    };
    const auto before = times();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);;) {
      scratch_.Write(below, bytes);
      if (after) after();
      if (times() != before) return;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the times of " << below << " stayed for 2 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Rename(const std::string& from, const std::string& to) {
    std::filesystem::rename(scratch_.Path(from), scratch_.Path(to));
  }

  scratch::ScratchFolder scratch_;
  platform::FileHandle root_;
  std::unique_ptr<OpenFileCache> cache_;
};

TEST_F(OpenFileCacheTest, KeptFilesAnswerAgainWithTheirBytes) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Read(L"/a.htm"), "first");
    EXPECT_EQ(Read(L"/docs/page.htm"), "page");
  }
}

TEST_F(OpenFileCacheTest, AnEditInPlaceShowsAtOnce) {
  EXPECT_EQ(Read(L"/a.htm"), "first");
  scratch_.Write("site/a.htm", "first, and longer");
  EXPECT_EQ(Read(L"/a.htm"), "first, and longer");
}

// Within a turn of the event loop the first status taken answers every
// request; the next turn looks again.
TEST_F(OpenFileCacheTest, WithinATurnOneStatusServesEveryAnswer) {
  cache_->BeginTurn();
  EXPECT_EQ(Read(L"/a.htm"), "first");
  scratch_.Write("site/a.htm", "FIRST, and longer");
  EXPECT_EQ(Read(L"/a.htm"), "FIRST");  // the turn's size, the bytes as they are
  cache_->BeginTurn();  // still the same turn
  EXPECT_EQ(Read(L"/a.htm"), "FIRST");
  cache_->EndTurn();
  EXPECT_EQ(Read(L"/a.htm"), "FIRST, and longer");
  scratch_.Write("site/a.htm", "third");
  cache_->BeginTurn();
  EXPECT_EQ(Read(L"/a.htm"), "third");
  cache_->EndTurn();
}

TEST_F(OpenFileCacheTest, AFileReplacedOrRemovedIsNotAnsweredFromBefore) {
  EXPECT_EQ(Read(L"/a.htm"), "first");
  scratch_.Write("site/new.htm", "second");
  Rename("site/new.htm", "site/a.htm");
  EXPECT_EQ(Read(L"/a.htm"), "second");
  ASSERT_TRUE(std::filesystem::remove(scratch_.Path("site/a.htm")));
  EXPECT_EQ(Read(L"/a.htm"), "<error " + std::to_string(ENOENT) + ">");
}

TEST_F(OpenFileCacheTest, AFolderOnTheWayReplacedLeadsToTheNewOne) {
  EXPECT_EQ(Read(L"/docs/page.htm"), "page");
  Rename("site/docs", "site/old_docs");
  scratch_.Write("site/docs/page.htm", "new page");
  EXPECT_EQ(Read(L"/docs/page.htm"), "new page");
  EXPECT_EQ(Read(L"/old_docs/page.htm"), "page");
}

// Bytes of a file changed a moment ago are read each time: a second write
// within the same clock tick would leave its size and times as they were.
TEST_F(OpenFileCacheTest, BytesOfAFileJustChangedAreNotKept) {
  EXPECT_EQ(Read(L"/a.htm"), "first");
  EXPECT_FALSE(GivesKeptBytes(L"/a.htm"));
  scratch_.Write("site/a.htm", "FIRST");
  EXPECT_EQ(Read(L"/a.htm"), "FIRST");
}

TEST_F(OpenFileCacheTest, BytesOfASettledSmallFileAreKeptUntilItChanges) {
  g_seconds_ahead = OpenFileCache::kSettleSeconds + 60;
  scratch_.Write("site/large.htm", std::string(OpenFileCache::kMaxKeptBytes + 1, 'x'));
  EXPECT_EQ(Read(L"/a.htm"), "first");
  EXPECT_TRUE(GivesKeptBytes(L"/a.htm"));
  EXPECT_EQ(Read(L"/large.htm").size(), OpenFileCache::kMaxKeptBytes + 1);
  EXPECT_FALSE(GivesKeptBytes(L"/large.htm"));

  scratch_.Write("site/a.htm", "first, and longer");
  EXPECT_EQ(Read(L"/a.htm"), "first, and longer");
  // Same size: only the times tell.
  ASSERT_NO_FATAL_FAILURE(WriteUntilTimesMove("site/a.htm", "FIRST, AND LONGER"));
  EXPECT_EQ(Read(L"/a.htm"), "FIRST, AND LONGER");
  // Times set back to what they were: the change time still moves on.
  const auto written = std::filesystem::last_write_time(scratch_.Path("site/a.htm"));
  ASSERT_NO_FATAL_FAILURE(WriteUntilTimesMove("site/a.htm", "first, AND longer", [&] {
    std::filesystem::last_write_time(scratch_.Path("site/a.htm"), written);
  }));
  EXPECT_EQ(Read(L"/a.htm"), "first, AND longer");
}

TEST_F(OpenFileCacheTest, ManyFilesStayRight) {
  constexpr std::size_t kCount = OpenFileCache::kMaxFiles * 2 + 3;
  for (std::size_t i = 0; i < kCount; ++i) {
    scratch_.Write("site/many/f" + std::to_string(i), std::to_string(i));
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(Read(L"/many/f" + std::to_wstring(i)), std::to_string(i)) << round;
    }
  }
}

#ifndef _WIN32  // links there need a privilege the tests do not have
// Only plain folders lead to what this opens: a link anywhere on the way
// is left to the caller's other ways, which check where it leads.
TEST_F(OpenFileCacheTest, LinksAreLeftToTheCaller) {
  ASSERT_EQ(symlink("docs", scratch_.Path("site/link_in").c_str()), 0);
  ASSERT_EQ(symlink("a.htm", scratch_.Path("site/link_file").c_str()), 0);
  EXPECT_EQ(Read(L"/link_in/page.htm"), "<error " + std::to_string(ELOOP) + ">");
  EXPECT_EQ(Read(L"/link_file"), "<error " + std::to_string(ELOOP) + ">");
  EXPECT_EQ(Read(L"/gone.htm"), "<error " + std::to_string(ENOENT) + ">");
}
#endif  // _WIN32

TEST_F(OpenFileCacheTest, FoldersOpenButAreNotKept) {
  EXPECT_EQ(Read(L"/docs/"), "<folder>");
  EXPECT_EQ(Read(L"/"), "<folder>");
  EXPECT_EQ(Read(L"/a.htm/"), "<error " + std::to_string(ENOTDIR) + ">");
}

TEST(OpenFileCache, KeepsNothingWithoutAnOpenFolder) {
  const platform::FileHandle none;
  OpenFileCache cache(none);
  EXPECT_FALSE(cache.Keeps());
  CachedFile cached;
  EXPECT_NE(cache.Open(L"a.htm", cached), 0);
  EXPECT_FALSE(cached.file.IsOpen());
}

}  // namespace
}  // namespace leafpress
