#include "server/answers/index_page_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "fs/enumerate.hpp"
#include "html/htmout.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

namespace fs = std::filesystem;

// The cache's clock: the real one moved this far ahead, or a fixed second.
int64_t g_seconds_ahead = 0;
int64_t g_fixed_second = 0;
int64_t TestClock() {
  return g_fixed_second != 0 ? g_fixed_second : platform::CurrentTime() + g_seconds_ahead;
}

// A second long after anything the tests make: every folder counts as settled.
constexpr int64_t kLater = 100;

class IndexPageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seconds_ahead = 0;
    g_fixed_second = 0;
    scratch_.Write("site/a.htm", "a");
    scratch_.Write("site/b.htm", "b");
    scratch_.Write("site/photo.jpg", "jpeg");
    scratch_.MakeFolder("site/docs");
    scratch_.Write("outside/target.htm", "t");
    scratch_.MakeFolder("outside/folder");
    platform::FileHandle site;
    if (platform::OpenFolderHandle(scratch_.Text("site"), site) != 0 || !platform::IsLocalFileSystem(site)) {
      GTEST_SKIP() << "the scratch folder is on no local file system: nothing is kept there";
    }
  }

  std::wstring Mapped(const std::string& below = "site/") const { return scratch_.Text(below); }

  // The page built from scratch as the cache's clock tells the time now.
  std::string Scratch(const std::wstring& mapped) const {
    std::string bytes = Make_index_head_UTF8(mapped, TestClock());
    Append_index_body_UTF8(bytes, EnumNames(mapped.c_str()));
    return bytes;
  }

  // A link at `below` to `target`; false where links cannot be made.
  bool Link(const std::string& target, const std::string& below) const {
    std::error_code error;
    fs::create_symlink(target, scratch::FsPath(scratch_.Path(below)), error);
    return !error;
  }

  // Sets the folder's modification time far back, so that any change of
  // its entries gives it another one whatever the clock's tick.
  void AgeFolder(const std::string& below) const {
    ASSERT_TRUE(scratch::SetFileTimes(scratch_.Path(below), 1'000'000'000, 1'000'000'000));
  }

  static bool Lists(const std::string& page, const std::string& href) {
    return page.find("href=\"" + href + "\"") != std::string::npos;
  }

  scratch::ScratchFolder scratch_;
  IndexPageCache cache_{{}, &TestClock};
};


TEST_F(IndexPageCacheTest, KeepsThePageOfASettledFolderAndGivesItAgain) {
  g_fixed_second = platform::CurrentTime() + kLater;
  const auto first = cache_.Page(Mapped());
  EXPECT_EQ(first.Text(), Scratch(Mapped()));
  const auto second = cache_.Page(Mapped());
  EXPECT_EQ(second.head, first.head) << "the same second and path: the very same page";
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(cache_.counts().made, 1u);
  EXPECT_EQ(cache_.counts().reused, 1u);
  EXPECT_EQ(cache_.KeptEntries(), 1u);
}

// The head is made for each path and second; the listing is kept.
TEST_F(IndexPageCacheTest, TheHeadFollowsTheMappedPathAndTheSecond) {
  g_fixed_second = platform::CurrentTime() + kLater;
  const auto first = cache_.Page(Mapped());
  const auto same_folder = cache_.Page(Mapped("site/gone.htm"));  // lists site, titled "gone"
  EXPECT_EQ(same_folder.Text(), Scratch(Mapped("site/gone.htm")));
  EXPECT_NE(same_folder.Text().find("<title\t>gone</title>"), std::string::npos);
  ++g_fixed_second;
  const auto next_second = cache_.Page(Mapped());
  EXPECT_EQ(next_second.Text(), Scratch(Mapped()));
  EXPECT_NE(next_second.Text(), first.Text());
  EXPECT_EQ(next_second.body, first.body) << "a new head before the very same body, not a copy";
  EXPECT_EQ(cache_.counts().made, 1u);
  EXPECT_EQ(cache_.counts().reused, 2u);
}

class IndexPageCacheChange : public IndexPageCacheTest {
 public:
  bool Add() const { return !scratch_.Write("site/new.htm", "n").empty(); }
  bool Remove() const { return fs::remove(scratch::FsPath(scratch_.Path("site/a.htm"))); }
  bool Rename() const {
    std::error_code error;
    fs::rename(scratch::FsPath(scratch_.Path("site/b.htm")), scratch::FsPath(scratch_.Path("site/c.htm")), error);
    return !error;
  }
  // The link l.htm, which led to a file, now leads to a folder.
  bool Repoint() const {
    fs::remove(scratch::FsPath(scratch_.Path("site/l.htm")));
    return Link("../outside/folder", "site/l.htm");
  }

 protected:
  // A change of the folder's entries, and what the next page shows.
  struct Change {
    const char* name;
    bool (IndexPageCacheChange::*make)() const;
    const char* listed;      // an href the next page has
    const char* not_listed;  // an href it no longer has, if any
  };
  static constexpr Change kChanges[] = {
      {"add", &IndexPageCacheChange::Add, "new.htm", nullptr},
      {"remove", &IndexPageCacheChange::Remove, "b.htm", "a.htm"},
      {"rename", &IndexPageCacheChange::Rename, "c.htm", "b.htm"},
      {"re-point a link from a file to a folder", &IndexPageCacheChange::Repoint, "l.htm/", "l.htm"},
  };

  void SetUp() override {
    IndexPageCacheTest::SetUp();
    if (IsSkipped()) return;
    if (!Link("../outside/target.htm", "site/l.htm")) GTEST_SKIP() << "no links here";
  }

  // The page before a change and the one after it; the page after is the
  // one built from scratch (its listing: the two may lie a second apart).
  void ChangeAndCompare(const Change& change, bool settled) {
    SCOPED_TRACE(change.name);
    if (settled) AgeFolder("site");
    const std::string before = cache_.Page(Mapped()).Text();
    ASSERT_TRUE((this->*change.make)());
    const std::string after = cache_.Page(Mapped()).Text();
    EXPECT_TRUE(Lists(after, change.listed));
    if (change.not_listed != nullptr) {
      EXPECT_FALSE(Lists(after, change.not_listed));
    }
    EXPECT_EQ(Body(after), Body(Scratch(Mapped())));
    EXPECT_NE(Body(after), Body(before));
  }

  static std::string Body(const std::string& page) { return page.substr(page.find("</head>")); }
};

// The real clock: each change follows the page before it at once, within
// the same tick of the file system's clock as likely as not. The folder has
// just changed, so its page is not kept, and the change shows.
TEST_F(IndexPageCacheChange, ChangesAtOnceShowInTheNextPage) {
  for (const Change& change : kChanges) {
    ChangeAndCompare(change, false);
    EXPECT_EQ(cache_.counts().reused, 0u) << "a folder changed just now is never given again";
  }
}

// A clock that counts every folder as settled: the kept page is checked
// against the folder's status (and the links' targets) alone.
TEST_F(IndexPageCacheChange, ChangesOfASettledFolderShowInTheNextPage) {
  g_seconds_ahead = kLater;
  for (const Change& change : kChanges) ChangeAndCompare(change, true);
  EXPECT_EQ(cache_.counts().reused, 0u);
  EXPECT_EQ(Body(cache_.Page(Mapped()).Text()), Body(Scratch(Mapped())));
  EXPECT_EQ(cache_.counts().reused, 1u) << "unchanged since: kept";
}

// A link's kind follows its target, which may change while the folder
// holding the link stays as it is.
TEST_F(IndexPageCacheChange, ALinkWhoseTargetBecomesAFolderShowsAsOne) {
  g_seconds_ahead = kLater;
  ASSERT_TRUE(Link("../outside/later", "site/dangling.htm"));
  platform::FileStatus before;
  ASSERT_EQ(platform::QueryStatus(Mapped(), before), 0);
  const std::string first = cache_.Page(Mapped()).Text();
  EXPECT_TRUE(Lists(first, "l.htm"));
  EXPECT_TRUE(Lists(first, "dangling.htm"));
  EXPECT_EQ(cache_.Page(Mapped()).Text(), first);

  fs::remove(scratch::FsPath(scratch_.Path("outside/target.htm")));
  scratch_.MakeFolder("outside/target.htm");
  scratch_.MakeFolder("outside/later");
  platform::FileStatus after;
  ASSERT_EQ(platform::QueryStatus(Mapped(), after), 0);
  ASSERT_TRUE(platform::SameFile(before, after) && platform::SameVersion(before, after))
      << "the folder holding the links has not changed";
  const std::string next = cache_.Page(Mapped()).Text();
  EXPECT_TRUE(Lists(next, "l.htm/"));
  EXPECT_TRUE(Lists(next, "dangling.htm/"));
  EXPECT_EQ(Body(next), Body(Scratch(Mapped())));
  EXPECT_EQ(cache_.counts().made, 2u);
  EXPECT_EQ(cache_.counts().reused, 1u);
}

TEST_F(IndexPageCacheTest, KeepsAtMostItsBoundOfFoldersAndBytes) {
  g_fixed_second = platform::CurrentTime() + kLater;
  scratch_.MakeFolder("one");
  scratch_.MakeFolder("two");
  IndexPageCache two_folders({2, 1024 * 1024}, &TestClock);
  two_folders.Page(Mapped("site/"));
  two_folders.Page(Mapped("one/"));
  two_folders.Page(Mapped("site/"));
  two_folders.Page(Mapped("two/"));  // "one" was used least lately
  EXPECT_EQ(two_folders.KeptEntries(), 2u);
  two_folders.Page(Mapped("site/"));
  two_folders.Page(Mapped("one/"));
  EXPECT_EQ(two_folders.counts().made, 4u);
  EXPECT_EQ(two_folders.counts().reused, 2u);

  const std::size_t page_size = cache_.Page(Mapped("site/")).size();
  IndexPageCache small({64, page_size}, &TestClock);  // a page and its record do not fit
  EXPECT_EQ(small.Page(Mapped("site/")).Text(), Scratch(Mapped("site/")));
  EXPECT_EQ(small.KeptEntries(), 0u);
  EXPECT_EQ(small.KeptBytes(), 0u);
  IndexPageCache three_pages({64, 3 * (page_size + 1024)}, &TestClock);
  for (const char* folder : {"site/", "one/", "two/", "outside/"}) three_pages.Page(Mapped(folder));
  EXPECT_LE(three_pages.KeptBytes(), 3 * (page_size + 1024));
  EXPECT_GE(three_pages.KeptEntries(), 1u);
}

// A folder that cannot be listed, and a link whose name holds a separator
// (it could not be checked again by its path), keep nothing.
TEST_F(IndexPageCacheTest, KeepsNothingItCouldNotCheckAgain) {
  g_seconds_ahead = kLater;
  EXPECT_EQ(cache_.Page(Mapped("gone/away/")).Text(), Scratch(Mapped("gone/away/")));
  EXPECT_EQ(cache_.KeptEntries(), 0u);
#ifndef _WIN32
  if (!Link("../outside/target.htm", "site/back\\slash.htm")) GTEST_SKIP() << "no links here";
  EXPECT_EQ(cache_.Page(Mapped()).Text(), Scratch(Mapped()));
  EXPECT_EQ(cache_.Page(Mapped()).Text(), Scratch(Mapped()));
  EXPECT_EQ(cache_.counts().reused, 0u);
  EXPECT_EQ(cache_.KeptEntries(), 0u);
#endif
}

}  // namespace
}  // namespace leafpress
