/*
 * Tests opening files by a path relative to an open folder handle. The path may not leave the
 * folder, whether through ".." or through a symbolic link that points outside or uses an absolute
 * target; such opens fail with EXDEV, while the "directly" variant refuses any link with ELOOP.
 * The fixture builds the site with one link of each kind next to a file outside it, and opens
 * root_ once. The tests then check that handles can be shared, that status records agree however
 * they are obtained, and that partial reads stop at the end of the file.
 */
#include "platform/file_send.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

// <scratch>/site/ with a.htm, docs/page.htm and links of every kind; a
// secret beside it.
class FileSendTest : public ::testing::Test {
 protected:
  FileSendTest() {
    folder_.Write("site/a.htm", "<p>a</p>");
    folder_.Write("site/docs/page.htm", "<p>page</p>");
    folder_.Write("secret.txt", "TOP SECRET");
    Link("docs", "site/link_in");
    Link("../secret.txt", "site/link_out");
    Link("../site/a.htm", "site/out_and_in");
    Link(folder_.Path("site/a.htm"), "site/absolute_in");
    // root_ is the folder handle that every test opens paths below.
    EXPECT_EQ(OpenFolderHandle(folder_.Text("site"), root_), 0);
  }

  void Link(const std::string& target, const std::string& below) {
    ASSERT_EQ(symlink(target.c_str(), folder_.Path(below).c_str()), 0);
  }

  // The bytes of a handle opened below the site, or "<error N>".
  std::string OpenAndRead(const std::wstring& relative) {
    FileHandle file;
    // Errors come back as a readable string, so each row compares a single value, whether that is
    // the file's bytes or the error number.
    const int error = OpenBelow(root_, relative, file);
    if (error != 0) return "<error " + std::to_string(error) + ">";
    // 64 bytes is more than any fixture file holds, so one read returns the whole file.
    std::string bytes(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(ReadFilePart(file, 0, bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    return bytes;
  }

  scratch::ScratchFolder folder_;
  FileHandle root_;
};

TEST_F(FileSendTest, OpensOnlyWhatStaysBelowTheFolder) {
  struct Row { const wchar_t* relative; std::string result; };
  // link_in stays inside and opens, and link_out leaves through "..". out_and_in goes out through
  // ".." and comes back in, yet still counts as leaving. absolute_in points inside but by an
  // absolute path, and is refused too. "a.htm/" treats a file as a folder, hence ENOTDIR.
  const Row rows[] = {
      {L"a.htm", "<p>a</p>"},
      {L"docs/page.htm", "<p>page</p>"},
      {L"link_in/page.htm", "<p>page</p>"},
      {L"link_out", "<error " + std::to_string(EXDEV) + ">"},
      {L"../secret.txt", "<error " + std::to_string(EXDEV) + ">"},
      {L"out_and_in", "<error " + std::to_string(EXDEV) + ">"},  // decided the slow way
      {L"absolute_in", "<error " + std::to_string(EXDEV) + ">"},
      {L"missing.htm", "<error " + std::to_string(ENOENT) + ">"},
      {L"a.htm/", "<error " + std::to_string(ENOTDIR) + ">"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.relative, row.relative + std::wcslen(row.relative)));
    EXPECT_EQ(OpenAndRead(row.relative), row.result);
  }
}

TEST_F(FileSendTest, TheFolderItselfOpensAsAFolder) {
  FileHandle folder;
  // "." names the folder itself, which opens and reports as a folder.
  ASSERT_EQ(OpenBelow(root_, L".", folder), 0);
  FileStatus status;
  ASSERT_EQ(QueryOpenStatus(folder, status), 0);
  EXPECT_TRUE(status.is_folder);
  EXPECT_FALSE(status.is_file);
}

TEST_F(FileSendTest, WithoutAnOpenFolderNothingOpens) {
  FileHandle none;
  FileHandle file;
  // A default FileHandle is not open; opening below it fails and leaves the output closed.
  EXPECT_NE(OpenBelow(none, L"a.htm", file), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(OpenFolderHandle(folder_.Text("site/a.htm"), none), ENOTDIR);
  EXPECT_EQ(OpenFolderHandle(folder_.Text("gone"), none), ENOENT);
}

TEST_F(FileSendTest, DirectlyMeansThroughPlainFoldersOnly) {
  FileHandle file;
  EXPECT_EQ(OpenBelowDirectly(root_, L"docs/page.htm", file), 0);
  EXPECT_TRUE(file.IsOpen());
  // A link anywhere in the path is refused, even one that stays inside. The failed open leaves
  // file closed, although it held an open file just before.
  EXPECT_EQ(OpenBelowDirectly(root_, L"link_in/page.htm", file), ELOOP);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(OpenBelowDirectly(root_, L"absolute_in", file), ELOOP);
  EXPECT_NE(OpenBelowDirectly(root_, L"../secret.txt", file), 0);
}

TEST_F(FileSendTest, ASharedHandleOutlivesTheFirst) {
  FileHandle first;
  ASSERT_EQ(OpenBelow(root_, L"a.htm", first), 0);
  // Share gives a second handle on the same open file, and it stays readable after the first is
  // closed.
  FileHandle second = first.Share();
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  char bytes[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(ReadFilePart(second, 0, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "<p>a</p>");
}

PathBelow Below(const std::wstring& relative) {
  PathBelow path;
  // Builds the relative path that QueryStatusBelow takes; a path with an embedded zero character
  // is refused with ENOENT, as checked below.
  EXPECT_EQ(PathBelow_Make(relative, path), 0);
  return path;
}

TEST_F(FileSendTest, StatusBelowIsTheStatusOfWhatThePathLeadsTo) {
  FileHandle file;
  ASSERT_EQ(OpenBelowDirectly(root_, L"docs/page.htm", file), 0);
  FileStatus opened, by_path;
  ASSERT_EQ(QueryOpenStatus(file, opened), 0);
  ASSERT_EQ(QueryStatusBelow(root_, Below(L"docs/page.htm"), by_path), 0);
  EXPECT_TRUE(by_path.is_file);
  EXPECT_EQ(by_path.device, opened.device);
  EXPECT_EQ(by_path.inode, opened.inode);
  EXPECT_EQ(by_path.size, opened.size);
  EXPECT_EQ(by_path.change_seconds, opened.change_seconds);

  // A link as the last component is told as itself, neither file nor folder.
  ASSERT_EQ(QueryStatusBelow(root_, Below(L"absolute_in"), by_path), 0);
  EXPECT_FALSE(by_path.is_file);
  EXPECT_FALSE(by_path.is_folder);
  EXPECT_EQ(QueryStatusBelow(root_, Below(L"missing.htm"), by_path), ENOENT);
  // "a.htm/x" passes through a file as if it were a folder.
  EXPECT_EQ(QueryStatusBelow(root_, Below(L"a.htm/x"), by_path), ENOTDIR);
  PathBelow with_nul;
  EXPECT_EQ(PathBelow_Make(std::wstring(L"a\0b", 3), with_nul), ENOENT);
}

// One record, whichever way it is asked for: by path, of the open file and
// below the open folder, every field alike.
TEST_F(FileSendTest, StatusIsOneRecordByPathOpenOrBelow) {
  // The expected size 11 is the length of "<p>page</p>".
  FileHandle file;
  ASSERT_EQ(OpenBelowDirectly(root_, L"docs/page.htm", file), 0);
  FileStatus by_path, opened, below;
  ASSERT_EQ(QueryStatus(folder_.Text("site/docs/page.htm"), by_path), 0);
  ASSERT_EQ(QueryOpenStatus(file, opened), 0);
  ASSERT_EQ(QueryStatusBelow(root_, Below(L"docs/page.htm"), below), 0);
  for (const FileStatus* other : {&opened, &below}) {
    EXPECT_EQ(other->device, by_path.device);
    EXPECT_EQ(other->inode, by_path.inode);
    EXPECT_EQ(other->size, by_path.size);
    EXPECT_EQ(other->modify_seconds, by_path.modify_seconds);
    EXPECT_EQ(other->modify_nanoseconds, by_path.modify_nanoseconds);
    EXPECT_EQ(other->change_seconds, by_path.change_seconds);
    EXPECT_EQ(other->change_nanoseconds, by_path.change_nanoseconds);
    EXPECT_EQ(other->mode, by_path.mode);
    EXPECT_EQ(other->is_file, by_path.is_file);
    EXPECT_EQ(other->links, by_path.links);
  }
  EXPECT_TRUE(by_path.is_file);
  EXPECT_EQ(by_path.size, 11u);
}

TEST_F(FileSendTest, NoFolderIsOnNoLocalFileSystem) {
  FileHandle none;
  // A handle that was never opened is not on a local file system.
  EXPECT_FALSE(IsLocalFileSystem(none));
}

TEST_F(FileSendTest, ReadsAPartFromAnyOffset) {
  folder_.Write("site/digits.txt", "0123456789");
  FileHandle file;
  ASSERT_EQ(OpenBelow(root_, L"digits.txt", file), 0);
  struct Row { uint64_t offset; std::size_t count; const char* bytes; };
  const Row rows[] = {
      {0, 10, "0123456789"}, {3, 4, "3456"}, {8, 10, "89"}, {10, 5, ""}, {99, 5, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    std::string bytes(row.count, '\0');
    std::size_t got = 99;
    EXPECT_EQ(ReadFilePart(file, row.offset, bytes.data(), row.count, got), 0);
    bytes.resize(got);
    EXPECT_EQ(bytes, row.bytes);
  }
}

}  // namespace
}  // namespace leafpress::platform
