/*
 * Tests a file-system layer that takes wide-character paths, accepts backslashes as separators and
 * returns errno values. It covers status records, and a Windows-style attribute word built from
 * the file type, a leading dot and the owner write bit. It also covers sorted folder listings,
 * making, removing, copying and opening files, creating new files and renaming without replacing,
 * private folders, and locks held until the file closes. Each test works in its own scratch
 * folder, sets things up with plain POSIX calls, and checks results both through the layer and
 * directly on disk. Failed queries reset their output, which several tests show by starting from a
 * wrong value.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_lock.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

using scratch::Contents;
using scratch::Exists;
using scratch::OwnerMayWrite;
using scratch::SetOwnerWrite;

void SetModifyTime(const std::string& path, int64_t time) {
  // utimes takes the access time, then the modify time; both are set to the same whole second.
  const struct timeval times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
  utimes(path.c_str(), times);
}

class FileSystemTest : public ::testing::Test {
 protected:
  scratch::ScratchFolder folder_;
};

// ---- status -----------------------------------------------------------------

TEST_F(FileSystemTest, StatusOfAFile) {
  const auto path = folder_.Write("f.txt", "12345");
  SetModifyTime(path, 1'000'000'000);
  FileStatus status;
  ASSERT_EQ(QueryStatus(folder_.Text("f.txt"), status), 0);
  // In the mode's type bits, 0x8000 is a regular file and 0x4000 a folder, as in st_mode.
  EXPECT_EQ(status.mode & 0xF000, 0x8000);
  EXPECT_TRUE(status.is_file);
  EXPECT_FALSE(status.is_folder);
  EXPECT_EQ(status.size, 5u);
  EXPECT_EQ(status.modify_seconds, 1'000'000'000);
  EXPECT_EQ(status.links, 1u);
  EXPECT_NE(status.inode, 0u);
}

TEST_F(FileSystemTest, StatusOfAFolderGivenWithBackslashes) {
  folder_.MakeFolder("d");
  // The trailing backslash is read as a separator, so the path still names the folder.
  std::wstring path = folder_.Text("d") + L"\\";
  FileStatus status;
  ASSERT_EQ(QueryStatus(path, status), 0);
  EXPECT_EQ(status.mode & 0xF000, 0x4000);
  EXPECT_TRUE(status.is_folder);
  EXPECT_FALSE(status.is_file);
}

TEST_F(FileSystemTest, StatusOfAMissingPathIsZeroed) {
  FileStatus status;
  // The fields start non-zero so the test can show that a failed query clears them. An empty path
  // counts as missing, and a path through a file gives ENOTDIR.
  status.size = 99;
  status.mode = 0x8000;
  EXPECT_EQ(QueryStatus(folder_.Text("missing"), status), ENOENT);
  EXPECT_EQ(status.size, 0u);
  EXPECT_EQ(status.mode, 0);
  EXPECT_EQ(QueryStatus(L"", status), ENOENT);
  folder_.Write("file", "x");
  EXPECT_EQ(QueryStatus(folder_.Text("file/below"), status), ENOTDIR);
}

TEST_F(FileSystemTest, ExistenceOfAnyType) {
  folder_.Write("f", "");
  folder_.MakeFolder("d");
  EXPECT_TRUE(PathExists(folder_.Text("f")));
  EXPECT_TRUE(PathExists(folder_.Text("d")));
  EXPECT_TRUE(PathExists(folder_.Text("d") + L"\\"));
  EXPECT_FALSE(PathExists(folder_.Text("missing")));
  // An empty path never exists.
  EXPECT_FALSE(PathExists(L""));
}

// ---- attributes ---------------------------------------------------------------

TEST_F(FileSystemTest, AttributeWord) {
  folder_.MakeFolder("dir");
  folder_.MakeFolder(".hidden_dir");
  folder_.MakeFolder("locked_dir");
  SetOwnerWrite(folder_.Path("locked_dir"), false);
  folder_.Write("file", "x");
  folder_.Write(".hidden", "x");
  folder_.Write("locked", "x");
  SetOwnerWrite(folder_.Path("locked"), false);
  folder_.Write(".locked_hidden", "x");
  SetOwnerWrite(folder_.Path(".locked_hidden"), false);
  ASSERT_EQ(mkfifo(folder_.Path("pipe").c_str(), 0644), 0);

  struct Row { std::string below; uint32_t word; int error = 0; };
  // The rows show how the word is built: a folder gives 0x10 and a file 0x20, a leading dot adds
  // 0x02, and no owner write adds 0x01. So ".locked_hidden" is 0x20 + 0x02 + 0x01 = 0x23, and a
  // pipe gives 0x80. "." and ".." as last components are not hidden.
  const Row rows[] = {
      {"dir", 0x10},          {"dir/", 0x10},          {".hidden_dir", 0x12},
      {".hidden_dir/", 0x12}, {"locked_dir", 0x11},    {"file", 0x20},
      {".hidden", 0x22},      {"locked", 0x21},        {".locked_hidden", 0x23},
      {"pipe", 0x80},         {"dir/.", 0x10},         {"dir/..", 0x10},
      {"missing", 0, ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.below);
    // 0xBAD is a value no row expects, so every row checks that the word gets written, with zero
    // on failure.
    uint32_t word = 0xBAD;
    EXPECT_EQ(GetAttributes(folder_.Text(row.below), word), row.error);
    EXPECT_EQ(word, row.word);
  }
  uint32_t word = 0xBAD;
  EXPECT_EQ(GetAttributes(L"", word), ENOENT);
  EXPECT_EQ(word, 0u);
  // Gives owner write back to locked_dir, the one folder the test left without it.
  SetOwnerWrite(folder_.Path("locked_dir"), true);
}

TEST_F(FileSystemTest, ReadOnlyBitFollowsTheOwnerWriteBit) {
  const auto path = folder_.Write("file", "x");
  const auto text = folder_.Text("file");
  uint32_t word = 0;
  // Setting kAttrReadOnly clears the owner write bit and clearing it sets the bit again; the word
  // read back matches what was set.
  ASSERT_EQ(SetAttributes(text, kAttrArchive | kAttrReadOnly), 0);
  EXPECT_FALSE(OwnerMayWrite(path));
  EXPECT_EQ(GetAttributes(text, word), 0);
  EXPECT_EQ(word, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(SetAttributes(text, kAttrArchive), 0);
  EXPECT_TRUE(OwnerMayWrite(path));
  EXPECT_EQ(GetAttributes(text, word), 0);
  EXPECT_EQ(word, kAttrArchive);
  EXPECT_EQ(SetAttributes(text, kAttrArchive), 0);  // no change asked, none made
}

TEST_F(FileSystemTest, OtherBitsCannotChange) {
  const auto path = folder_.Write("file", "x");
  const auto text = folder_.Text("file");
  // Only the read-only bit may change. A hidden bit, kAttrNormal, an empty word, a folder bit on a
  // file, or any mix with these is refused with EINVAL.
  const uint32_t words[] = {kAttrArchive | kAttrHidden, kAttrNormal, 0,
                            kAttrFolder | kAttrArchive | kAttrReadOnly,
                            kAttrArchive | kAttrHidden | kAttrReadOnly};
  for (uint32_t word : words) {
    SCOPED_TRACE(word);
    EXPECT_EQ(SetAttributes(text, word), EINVAL);
    EXPECT_TRUE(OwnerMayWrite(path));  // refused as a whole: the read-only bit did not move either
  }
  EXPECT_EQ(SetAttributes(folder_.Text("missing"), kAttrArchive), ENOENT);
}

TEST_F(FileSystemTest, ReadOnlyFolder) {
  const auto path = folder_.MakeFolder("d");
  // On a folder the word must carry kAttrFolder, matching what GetAttributes reports for it.
  ASSERT_EQ(SetAttributes(folder_.Text("d"), kAttrFolder | kAttrReadOnly), 0);
  EXPECT_FALSE(OwnerMayWrite(path));
  ASSERT_EQ(SetAttributes(folder_.Text("d"), kAttrFolder), 0);
  EXPECT_TRUE(OwnerMayWrite(path));
}

// ---- listing --------------------------------------------------------------------

template <typename Facts>
std::vector<std::wstring> NamesOf(const FolderListing<Facts>& entries) {
  // Works for both listing kinds through Name(i), keeping the listing's order.
  std::vector<std::wstring> names;
  for (size_t i = 0; i < entries.size(); ++i) names.push_back(entries.Name(i));
  return names;
}

TEST_F(FileSystemTest, ListingIsSortedWithLettersFolded) {
  for (const char* name : {"b", "a", "B.txt", "_x", "Z", "A", "a0", "\xC3\xA9", "[", "1"}) {
    folder_.Write(name, "");
  }
  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text(), entries), 0);
  // "[" and "_" sort after the letters because a-z are compared as A-Z.
  const std::vector<std::wstring> expected = {L".",  L"..", L"1", L"A",  L"a", L"a0",
                                              L"b",  L"B.txt", L"home", L"tmp", L"Z", L"[",
                                              L"_x", L"\u00e9"};
  EXPECT_EQ(NamesOf(entries), expected);
}

TEST_F(FileSystemTest, ListingReportsTypeSizeAndTime) {
  folder_.MakeFolder("list/sub");
  SetModifyTime(folder_.Write("list/file.htm", "12345"), 1'234'567'890);
  folder_.Write("list/.hidden", "");
  ASSERT_EQ(symlink("sub", folder_.Path("list/link_to_sub").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", folder_.Path("list/dangling").c_str()), 0);

  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text("list"), entries), 0);
  // There are seven entries: "." and ".." plus the five made here, in folded order, with ".hidden"
  // right after "..".
  ASSERT_EQ(entries.size(), 7u);
  struct Row { std::wstring name; uint32_t attributes; uint64_t size; };
  // A link is reported by what it leads to, so link_to_sub is a folder. The dangling link, whose
  // target is missing, gets 0x80, and folders report size 0.
  const Row rows[] = {
      {L".", 0x10, 0},       {L"..", 0x10, 0},          {L".hidden", 0x22, 0},
      {L"dangling", 0x80, 0}, {L"file.htm", 0x20, 5},   {L"link_to_sub", 0x10, 0},
      {L"sub", 0x10, 0},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(utf8::Encode(rows[i].name));
    EXPECT_EQ(entries.Name(i), rows[i].name);
    EXPECT_EQ(entries.FactsOf(i).attributes, rows[i].attributes);
    EXPECT_EQ(entries.FactsOf(i).size, rows[i].size);
  }
  // Index 4 is file.htm in this order.
  EXPECT_EQ(entries.FactsOf(4).modify_time, 1'234'567'890);
}

// The listing of names gives the names of the full listing, in its order,
// and the same folder bit, whether the type comes from the listing or from
// a status (links).
TEST_F(FileSystemTest, NameListingAgreesWithTheFullListing) {
  folder_.MakeFolder("list/sub");
  folder_.Write("list/file.htm", "12345");
  folder_.Write("list/.hidden", "");
  folder_.Write("list/B.txt", "");
  folder_.Write("list/b", "");
  folder_.Write("list/caf\xE9.htm", "");
  ASSERT_EQ(symlink("sub", folder_.Path("list/link_to_sub").c_str()), 0);
  ASSERT_EQ(symlink("file.htm", folder_.Path("list/link_to_file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", folder_.Path("list/dangling").c_str()), 0);

  FolderEntries full;
  FolderNames names;
  ASSERT_EQ(ListFolder(folder_.Text("list"), full), 0);
  ASSERT_EQ(ListFolderNames(folder_.Text("list"), names), 0);
  ASSERT_EQ(names.size(), full.size());
  // Eleven names: "." and "..", the six files and folders made here, and the three links.
  ASSERT_EQ(names.size(), 11u);
  for (size_t i = 0; i < names.size(); ++i) {
    // kRestoreByte turns the lone surrogate in the non-UTF-8 name back into its byte for the trace
    // message.
    SCOPED_TRACE(utf8::Encode(full.Name(i), utf8::LoneSurrogate::kRestoreByte));
    EXPECT_EQ(names.Name(i), full.Name(i));
    EXPECT_EQ(names.FactsOf(i).is_folder, (full.FactsOf(i).attributes & kAttrFolder) != 0);
  }
  // none starts as a full copy, so the ENOENT call must be seen to empty it.
  FolderNames none = names;
  EXPECT_EQ(ListFolderNames(folder_.Text("missing"), none), ENOENT);
  EXPECT_TRUE(none.empty());
}

TEST_F(FileSystemTest, NamesThatAreNotUtf8AreListedAndReachable) {
  const std::string latin1 = "caf\xE9.htm";
  folder_.Write("raw/" + latin1, "latin-1 name");
  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text("raw"), entries), 0);
  ASSERT_EQ(entries.size(), 3u);
  // Index 2 follows "." and "..". The byte 0xE9, not valid UTF-8 on its own, is kept as the lone
  // surrogate 0xDCE9.
  const std::wstring name = entries.Name(2);
  EXPECT_EQ(name, (std::wstring{L'c', L'a', L'f', L'\xDCE9', L'.', L'h', L't', L'm'}));

  // Joined with a backslash, the listed name reaches the same file in each call below, down to
  // removing it.
  const std::wstring path = folder_.Text("raw") + L"\\" + name;
  FileStatus status;
  EXPECT_EQ(QueryStatus(path, status), 0);
  uint32_t word = 0;
  EXPECT_EQ(GetAttributes(path, word), 0);
  // kAttrArchive alone is the word of a plain file, the 0x20 of AttributeWord.
  EXPECT_EQ(word, kAttrArchive);
  std::string bytes;
  EXPECT_EQ(ReadFile(path, bytes), 0);
  EXPECT_EQ(bytes, "latin-1 name");
  EXPECT_EQ(RemoveFile(path), 0);
  EXPECT_FALSE(Exists(folder_.Path("raw/" + latin1)));
}

TEST_F(FileSystemTest, UnreadableFoldersListNothing) {
  folder_.Write("file", "x");
  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text(), entries), 0);
  // A failed listing leaves entries empty, even right after a successful one.
  EXPECT_EQ(ListFolder(folder_.Text("missing"), entries), ENOENT);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ListFolder(folder_.Text("file"), entries), ENOTDIR);
  EXPECT_EQ(ListFolder(L"", entries), ENOENT);
}

// ---- folders and files ------------------------------------------------------------

TEST_F(FileSystemTest, MakeAndRemoveFolders) {
  EXPECT_EQ(MakeFolder(folder_.Text("new")), 0);
  EXPECT_TRUE(Exists(folder_.Path("new")));
  EXPECT_EQ(MakeFolder(folder_.Text("new")), EEXIST);
  // MakeFolder makes one level only, so a missing parent gives ENOENT.
  EXPECT_EQ(MakeFolder(folder_.Text("a/b")), ENOENT);  // one level at a time
  folder_.Write("new/file", "x");
  EXPECT_EQ(RemoveFolder(folder_.Text("new")), ENOTEMPTY);
  EXPECT_EQ(RemoveFolder(folder_.Text("new/file")), ENOTDIR);
  ASSERT_EQ(RemoveFile(folder_.Text("new/file")), 0);
  EXPECT_EQ(RemoveFolder(folder_.Text("new")), 0);
  EXPECT_FALSE(Exists(folder_.Path("new")));
  EXPECT_EQ(RemoveFolder(folder_.Text("new")), ENOENT);
}

TEST_F(FileSystemTest, RemoveFileRefusesReadOnlyFiles) {
  const auto path = folder_.Write("locked", "keep");
  SetOwnerWrite(path, false);
  // A file without owner write is refused with EACCES and keeps its bytes, although POSIX removal
  // of a name needs only write access to its folder.
  EXPECT_EQ(RemoveFile(folder_.Text("locked")), EACCES);
  EXPECT_EQ(Contents(path), "keep");
  SetOwnerWrite(path, true);
  EXPECT_EQ(RemoveFile(folder_.Text("locked")), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(RemoveFile(folder_.Text("locked")), ENOENT);
  folder_.MakeFolder("dir");
  EXPECT_EQ(RemoveFile(folder_.Text("dir")), EISDIR);
  EXPECT_TRUE(Exists(folder_.Path("dir")));
}

TEST_F(FileSystemTest, RemoveFileTakesALinkNotItsTarget) {
  const auto target = folder_.Write("locked", "keep");
  SetOwnerWrite(target, false);
  ASSERT_EQ(symlink("locked", folder_.Path("link").c_str()), 0);
  // The link itself goes, although its target has no owner write, and the target is untouched.
  EXPECT_EQ(RemoveFile(folder_.Text("link")), 0);
  EXPECT_FALSE(Exists(folder_.Path("link")));
  EXPECT_EQ(Contents(target), "keep");
}

TEST_F(FileSystemTest, CopyFileCopiesBytesPermissionsAndTime) {
  std::string big;
  // 200,000 bytes cycling through a to z, so a block copied out of place or twice shows up in the
  // comparison.
  for (int i = 0; i < 200'000; ++i) big += static_cast<char>('a' + i % 26);
  const auto source = folder_.Write("source", big);
  SetModifyTime(source, 1'500'000'000);
  SetOwnerWrite(source, false);
  // With the last argument true, an existing target is an error, as the next test shows with
  // EEXIST. The copy keeps the source's missing owner write bit and its modify time.
  ASSERT_EQ(CopyFile(folder_.Text("source"), folder_.Text("copy"), true), 0);
  EXPECT_EQ(Contents(folder_.Path("copy")), big);
  EXPECT_FALSE(OwnerMayWrite(folder_.Path("copy")));
  FileStatus status;
  ASSERT_EQ(QueryStatus(folder_.Text("copy"), status), 0);
  EXPECT_EQ(status.modify_seconds, 1'500'000'000);
}

TEST_F(FileSystemTest, CopyFileOverwritesOnlyWhenAllowed) {
  folder_.Write("source", "new");
  const auto target = folder_.Write("target", "old");
  EXPECT_EQ(CopyFile(folder_.Text("source"), folder_.Text("target"), true), EEXIST);
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(CopyFile(folder_.Text("source"), folder_.Text("target"), false), 0);
  EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileSystemTest, CopyFileRefusals) {
  folder_.Write("source", "new");
  const auto locked = folder_.Write("locked", "old");
  SetOwnerWrite(locked, false);
  folder_.MakeFolder("dir");

  struct Row { const char* name; std::string from; std::string to; int error; };
  // Each refusal gives its own error, and the checks after the loop show nothing changed or was
  // made: both files keep their bytes, and neither "made" nor "no" exists.
  const Row rows[] = {
      {"read-only target", "source", "locked", EACCES},
      {"onto itself", "source", "source", EINVAL},
      {"target is a folder", "source", "dir", EISDIR},
      {"source is a folder", "dir", "made", EISDIR},
      {"missing source", "missing", "made", ENOENT},
      {"target folder missing", "source", "no/such/target", ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CopyFile(folder_.Text(row.from), folder_.Text(row.to), false), row.error);
  }
  EXPECT_EQ(Contents(locked), "old");
  EXPECT_EQ(Contents(folder_.Path("source")), "new");
  EXPECT_FALSE(Exists(folder_.Path("made")));
  EXPECT_FALSE(Exists(folder_.Path("no")));
}

TEST_F(FileSystemTest, OpenFileWritesAndReads) {
  std::FILE* out = nullptr;
  // The mode strings are wide and follow fopen's: "wb" truncates and "ab" appends, giving
  // "onetwo".
  ASSERT_EQ(OpenFile(folder_.Text("f"), L"wb", out), 0);
  ASSERT_NE(out, nullptr);
  std::fputs("one", out);
  std::fclose(out);
  ASSERT_EQ(OpenFile(folder_.Text("f"), L"ab", out), 0);
  ASSERT_NE(out, nullptr);
  std::fputs("two", out);
  std::fclose(out);
  std::string bytes;
  ASSERT_EQ(ReadFile(folder_.Text("f"), bytes), 0);
  EXPECT_EQ(bytes, "onetwo");
}

TEST_F(FileSystemTest, OpenFileNeverWritesAReadOnlyFile) {
  const auto path = folder_.Write("locked", "keep");
  SetOwnerWrite(path, false);
  // "r+b" is refused too, although it does not truncate; only "rb" opens the read-only file.
  for (const wchar_t* mode : {L"wb", L"ab", L"r+b"}) {
    SCOPED_TRACE(utf8::Encode(mode));
    std::FILE* file = stdin;  // any non-null value: a refusal leaves nullptr
    EXPECT_EQ(OpenFile(folder_.Text("locked"), mode, file), EACCES);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(Contents(path), "keep");
  std::FILE* in = nullptr;
  ASSERT_EQ(OpenFile(folder_.Text("locked"), L"rb", in), 0);
  ASSERT_NE(in, nullptr);
  std::fclose(in);
}

TEST_F(FileSystemTest, OpenFileRefusesFolders) {
  folder_.MakeFolder("dir");
  std::FILE* file = stdin;
  // Folders are refused for both reading and writing with EISDIR, and ReadFile clears its output
  // on failure.
  EXPECT_EQ(OpenFile(folder_.Text("dir"), L"rb", file), EISDIR);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(OpenFile(folder_.Text("dir"), L"wb", file), EISDIR);
  EXPECT_EQ(file, nullptr);
  std::string bytes = "stale";
  EXPECT_EQ(ReadFile(folder_.Text("dir"), bytes), EISDIR);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadFile(folder_.Text("missing"), bytes), ENOENT);
}

// A locked file is this holder's alone until it closes it; another open of
// the same file (as another process would make) must wait.
// A new file is only ever a new one: nothing that stands at the name is
// opened, and a link there (dangling or not) is not followed.
TEST_F(FileSystemTest, CreateNewFileMakesOnlyNewFiles) {
  const std::string victim = folder_.Write("victim.txt", "kept");
  folder_.Write("exists.htm", "kept");
  folder_.MakeFolder("folder.htm");
  ASSERT_EQ(symlink(victim.c_str(), folder_.Path("link.htm").c_str()), 0);
  ASSERT_EQ(symlink(folder_.Path("nowhere").c_str(), folder_.Path("dangling.htm").c_str()), 0);
  // An existing file, a folder, a link to victim.txt and a dangling link all give EEXIST and no
  // file. "nowhere" staying absent shows the dangling link was not followed, and a missing parent
  // folder gives ENOENT.
  for (const char* name : {"exists.htm", "folder.htm", "link.htm", "dangling.htm"}) {
    SCOPED_TRACE(name);
    std::FILE* file = nullptr;
    EXPECT_EQ(CreateNewFile(folder_.Text(name), file), EEXIST);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(Contents(victim), "kept");
  EXPECT_FALSE(Exists(folder_.Path("nowhere")));
  std::FILE* file = nullptr;
  ASSERT_EQ(CreateNewFile(folder_.Text("new.htm"), file), 0);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(Contents(folder_.Path("new.htm")), "new");
  EXPECT_EQ(CreateNewFile(folder_.Text("missing/new.htm"), file), ENOENT);
}

// The rename never replaces: an existing file, folder or link keeps its name
// and the file keeps its own.
TEST_F(FileSystemTest, RenameNoReplaceRefusesNamesThatExist) {
  const std::string victim = folder_.Write("victim.txt", "kept");
  folder_.Write("exists.htm", "kept");
  ASSERT_EQ(symlink(victim.c_str(), folder_.Path("link.htm").c_str()), 0);
  folder_.Write("page.tmp", "page");
  // Both an existing file and a link to another file are refused with EEXIST, and each time the
  // source keeps its name and bytes.
  for (const char* name : {"exists.htm", "link.htm"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RenameNoReplace(folder_.Text("page.tmp"), folder_.Text(name)), EEXIST);
    EXPECT_EQ(Contents(folder_.Path("page.tmp")), "page");
  }
  EXPECT_EQ(Contents(victim), "kept");
  EXPECT_EQ(Contents(folder_.Path("exists.htm")), "kept");
  ASSERT_EQ(RenameNoReplace(folder_.Text("page.tmp"), folder_.Text("page.htm")), 0);
  EXPECT_EQ(Contents(folder_.Path("page.htm")), "page");
  EXPECT_FALSE(Exists(folder_.Path("page.tmp")));
}

// A folder made closed to others is so whatever the umask; a folder's
// access is that of its own entry, never of what a link leads to.
TEST_F(FileSystemTest, OwnFoldersAndTheirAccess) {
  // The umask is 0 during the call, so the 0700 checked below comes from MakeOwnFolder itself and
  // not from the process's mask.
  const mode_t umask_was = umask(0);
  ASSERT_EQ(MakeOwnFolder(folder_.Text("own")), 0);
  umask(umask_was);
  EXPECT_EQ(MakeOwnFolder(folder_.Text("own")), EEXIST);
  struct stat st {};
  ASSERT_EQ(stat(folder_.Path("own").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  FolderAccess access;
  ASSERT_EQ(QueryFolderAccess(folder_.Text("own"), access), 0);
  EXPECT_TRUE(access.is_folder);
  EXPECT_TRUE(access.owned_by_user);
  EXPECT_FALSE(access.others_may_write);
  // Group write (0770) counts as others_may_write, just like world write (0777, 0703).
  for (const mode_t mode : {0777, 0770, 0703}) {
    ASSERT_EQ(chmod(folder_.Path("own").c_str(), mode), 0);
    ASSERT_EQ(QueryFolderAccess(folder_.Text("own"), access), 0);
    EXPECT_TRUE(access.others_may_write) << std::oct << mode;
  }
  ASSERT_EQ(chmod(folder_.Path("own").c_str(), 0700), 0);
  ASSERT_EQ(symlink(folder_.Path("own").c_str(), folder_.Path("link").c_str()), 0);
  // The query looks at the link's own entry, so it reports no folder although the link leads to
  // one.
  ASSERT_EQ(QueryFolderAccess(folder_.Text("link"), access), 0);
  EXPECT_FALSE(access.is_folder) << "a link is no folder of its own";
  EXPECT_EQ(QueryFolderAccess(folder_.Text("missing"), access), ENOENT);
  // On ENOENT the result is cleared, so owned_by_user is false again after being true.
  EXPECT_FALSE(access.owned_by_user);
}

TEST_F(FileSystemTest, LockUntilClosedHoldsOtherHoldersOff) {
  folder_.Write("log", "");
  std::FILE* held = nullptr;
  ASSERT_EQ(OpenFile(folder_.Text("log"), L"ab", held), 0);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(LockUntilClosed(held), 0);
  std::FILE* other = nullptr;
  ASSERT_EQ(OpenFile(folder_.Text("log"), L"ab", other), 0);
  ASSERT_NE(other, nullptr);
  // errno is cleared first, so EWOULDBLOCK can only come from this flock call. The second open
  // file cannot take an exclusive flock while the first holds it, and TryLockUntilClosed reports
  // EWOULDBLOCK instead of waiting.
  errno = 0;
  EXPECT_NE(flock(fileno(other), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(TryLockUntilClosed(other), EWOULDBLOCK);
  std::fclose(held);
  // Closing the holder's stream releases its lock, so the other stream's LockUntilClosed succeeds
  // at once.
  EXPECT_EQ(LockUntilClosed(other), 0) << "free again once the holder closed it";
  std::fclose(other);
  // A null stream gives EBADF for both lock calls.
  EXPECT_EQ(LockUntilClosed(nullptr), EBADF);
  EXPECT_EQ(TryLockUntilClosed(nullptr), EBADF);
}

TEST_F(FileSystemTest, ReadFileKeepsEveryByte) {
  // The zero byte, 0xFF and CR LF all come back unchanged: no text translation takes place, and
  // reading does not stop at a zero byte.
  const std::string bytes("a\0b\xFF\r\n", 6);
  folder_.Write("bin", bytes);
  std::string read;
  ASSERT_EQ(ReadFile(folder_.Text("bin"), read), 0);
  EXPECT_EQ(read, bytes);
}

}  // namespace
}  // namespace leafpress::platform
