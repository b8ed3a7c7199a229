/*
 * Checks that OpenFileCache, built on a handle to the site folder, opens resolved targets with
 * their current bytes. The cases cover edits in place, a file renamed over another, removal, a
 * renamed folder on the way, more files than kMaxFiles, symbolic links and folders. The fixture
 * skips a test when the folder handle cannot be opened or when the cache reports that it keeps
 * nothing. Read turns each Open into one string, so every case is a plain comparison of strings.
 */
#include "server/open_file_cache.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/scratch_folder.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

class OpenFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("site/a.htm", "first");
    scratch_.Write("site/docs/page.htm", "page");
    // A nonzero result from OpenFolderHandle skips the test instead of failing it, so these cases
    // run only where such a handle can be had.
    if (platform::OpenFolderHandle(scratch_.Text("site"), root_) != 0) {
      GTEST_SKIP() << "no quick way to open files below a folder here";
    }
    cache_ = std::make_unique<OpenFileCache>(scratch_.Text("site"), root_);
    if (!cache_->Keeps()) GTEST_SKIP() << "the scratch folder is on no local file system";
  }

  // What Open gives for a target: the file's bytes, "<folder>", or "<error N>".
  std::string Read(const std::wstring& target) {
    platform::FileHandle file;
    platform::OpenStatus status;
    const int error = cache_->Open(Target_Resolve(target), file, status);
    if (error != 0) return "<error " + std::to_string(error) + ">";
    if (status.is_folder) return "<folder>";
    // The buffer is sized from the size Open reports and then cut to the bytes actually read. An
    // edit that makes the file longer therefore also checks that the reported size is current.
    std::string bytes(status.size, '\0');
    std::size_t got = 0;
    EXPECT_EQ(platform::ReadFilePart(file, 0, bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    return bytes;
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

TEST_F(OpenFileCacheTest, AFileReplacedOrRemovedIsNotAnsweredFromBefore) {
  EXPECT_EQ(Read(L"/a.htm"), "first");
  scratch_.Write("site/new.htm", "second");
  // The rename puts a different file under the same name, so an answer kept for the old file would
  // still read "first".
  Rename("site/new.htm", "site/a.htm");
  EXPECT_EQ(Read(L"/a.htm"), "second");
  ASSERT_TRUE(std::filesystem::remove(scratch_.Path("site/a.htm")));
  // After removal the error is the errno value ENOENT, not a kept answer.
  EXPECT_EQ(Read(L"/a.htm"), "<error " + std::to_string(ENOENT) + ">");
}

TEST_F(OpenFileCacheTest, AFolderOnTheWayReplacedLeadsToTheNewOne) {
  EXPECT_EQ(Read(L"/docs/page.htm"), "page");
  // The folder moves away with its files, and a new folder takes its name; each name must then
  // lead to its own page.
  Rename("site/docs", "site/old_docs");
  scratch_.Write("site/docs/page.htm", "new page");
  EXPECT_EQ(Read(L"/docs/page.htm"), "new page");
  EXPECT_EQ(Read(L"/old_docs/page.htm"), "page");
}

TEST_F(OpenFileCacheTest, ManyFilesStayRight) {
  // Twice kMaxFiles plus three files, so the cache cannot keep them all; if kMaxFiles were 100
  // there would be 203. The second round reads files after others have pushed them out.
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
  // The link targets are relative, so they resolve from inside `site`: one link leads to the docs
  // folder and one to a.htm.
  ASSERT_EQ(symlink("docs", scratch_.Path("site/link_in").c_str()), 0);
  ASSERT_EQ(symlink("a.htm", scratch_.Path("site/link_file").c_str()), 0);
  // A link on the way and a link as the last name both give ELOOP, while a name that does not
  // exist gives ENOENT, so the two cases stay apart.
  EXPECT_EQ(Read(L"/link_in/page.htm"), "<error " + std::to_string(ELOOP) + ">");
  EXPECT_EQ(Read(L"/link_file"), "<error " + std::to_string(ELOOP) + ">");
  EXPECT_EQ(Read(L"/gone.htm"), "<error " + std::to_string(ENOENT) + ">");
}
#endif  // _WIN32

TEST_F(OpenFileCacheTest, FoldersOpenButAreNotKept) {
  EXPECT_EQ(Read(L"/docs/"), "<folder>");
  EXPECT_EQ(Read(L"/"), "<folder>");
  // A slash after a file's name makes the name a folder, so Open must fail with ENOTDIR.
  EXPECT_EQ(Read(L"/a.htm/"), "<error " + std::to_string(ENOTDIR) + ">");
}

TEST(OpenFileCache, KeepsNothingWithoutAnOpenFolder) {
  // A default-built handle has no open folder, so the cache keeps nothing, and Open fails with a
  // nonzero result while leaving `file` closed.
  const platform::FileHandle none;
  OpenFileCache cache(L"/nowhere", none);
  EXPECT_FALSE(cache.Keeps());
  platform::FileHandle file;
  platform::OpenStatus status;
  EXPECT_NE(cache.Open(Target_Resolve(L"/a.htm"), file, status), 0);
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace leafpress
