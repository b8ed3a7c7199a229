/*
 * Tests the file-status layer against real files in a scratch folder. F_Stat reads size, times and
 * mode bits. The existence helpers classify paths given both with forward slashes and backslashed.
 * F_Attribute reads an attribute word once, at construction, and changes bits on disk through
 * Set__Flag, Clear_Flag, ClearFlag and ClearForWrite. A change made through one F_Attribute does
 * not update that object's word, so tests that change bits build a second object to read the
 * result.
 */
#include "fs/file_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

using scratch::OwnerMayWrite;
using scratch::SetOwnerWrite;

// Google Test builds a new fixture for each test, so every test gets its own ScratchFolder object.
class FileStatusTest : public ::testing::Test {
 protected:
  std::wstring Text(const std::string& below) const { return folder_.Text(below); }
  // The same path written with backslashes, as the rest of the system writes it.
  std::wstring Backslashed(const std::string& below) const {
    std::wstring text = folder_.Text(below);
    // Each '/' is replaced one for one, so the length stays the same: /tmp/s/f.htm becomes
    // \tmp\s\f.htm.
    for (auto& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  }
  scratch::ScratchFolder folder_;
};

TEST_F(FileStatusTest, StatOfAFile) {
  const auto path = folder_.Write("f.htm", "hello");
  // Fixing the access and modification times lets GetATime and GetMTime be compared exactly; the
  // change time is only checked to be positive.
  scratch::SetFileTimes(path, 1'100'000'000, 1'200'000'000);
  const F_Stat status(Backslashed("f.htm").c_str());
  EXPECT_FALSE(status.IsError());
  EXPECT_EQ(status.GetSize(), 5u);
  EXPECT_EQ(status.GetATime(), 1'100'000'000);
  EXPECT_EQ(status.GetMTime(), 1'200'000'000);
  EXPECT_GT(status.GetCTime(), 0);
  // The 0xF000 mask keeps only the POSIX file-type bits of the mode, and 0x8000 is the
  // regular-file type.
  EXPECT_EQ(status.GetMode() & 0xF000, 0x8000);
  EXPECT_TRUE(status.IsRegular());
  EXPECT_FALSE(status.IsDirectory());
}

TEST_F(FileStatusTest, StatOfAFolder) {
  folder_.MakeFolder("d");
  const F_Stat status(Text("d").c_str());
  EXPECT_FALSE(status.IsError());
  EXPECT_TRUE(status.IsDirectory());
  EXPECT_FALSE(status.IsRegular());
}

TEST_F(FileStatusTest, StatOfAMissingPathReadsZero) {
  // Three kinds of failure: a missing name, empty text, and a network-style path. Each must leave
  // every getter at zero or false.
  for (const std::wstring& path : {Text("missing"), std::wstring(L""), std::wstring(L"\\\\srv\\share")}) {
    SCOPED_TRACE(utf8::Encode(path));
    const F_Stat status(path.c_str());
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(status.GetSize(), 0u);
    EXPECT_EQ(status.GetMTime(), 0);
    EXPECT_EQ(status.GetMode(), 0);
    EXPECT_FALSE(status.IsDirectory());
    EXPECT_FALSE(status.IsRegular());
  }
  // A null pointer is also accepted and reads as an error.
  EXPECT_TRUE(F_Stat(nullptr).IsError());
}

TEST_F(FileStatusTest, ExistenceTests) {
  folder_.MakeFolder("dir");
  folder_.Write("empty", "");
  folder_.Write("full", "x");
  struct Row {
    std::string below;
    bool is_directory, folder_exists, file_exists, file_exists_with_size;
  };
  // A folder also counts as an existing file, with size. An empty file exists only when no size is
  // required. A trailing slash after a regular file makes it not found.
  const Row rows[] = {
      {"dir", true, true, true, true},
      {"dir/", true, true, true, true},
      {"empty", false, false, true, false},
      {"full", false, false, true, true},
      {"full/", false, false, false, false},
      {"missing", false, false, false, false},
  };
  for (const auto& row : rows) {
    // Each row is checked in both spellings, so slash and backslash must reach the same entry.
    for (const std::wstring& path : {Text(row.below), Backslashed(row.below)}) {
      SCOPED_TRACE(utf8::Encode(path));
      EXPECT_EQ(File_IsDirectory(path.c_str()), row.is_directory);
      EXPECT_EQ(Folder_IsExist(path.c_str()), row.folder_exists);
      EXPECT_EQ(File_IsExist(path.c_str(), false), row.file_exists);
      EXPECT_EQ(File_IsExist(path.c_str(), true), row.file_exists_with_size);
    }
  }
}

TEST_F(FileStatusTest, EmptyPathExistsAsNothing) {
  EXPECT_FALSE(File_IsDirectory(L""));
  EXPECT_FALSE(Folder_IsExist(L""));
  EXPECT_FALSE(File_IsExist(L"", false));
}

// Linux has no network paths: "\\" + an existing folder is not that folder.
TEST_F(FileStatusTest, NetworkPathsAreNotFound) {
  folder_.Write("file", "x");
  // This is two backslashes followed by the scratch folder's own path. Without the extra backslash
  // the same text names an existing folder.
  const std::wstring network = L"\\" + Backslashed("");
  for (const std::wstring& path : {network, network + L"\\file", network + L"\\"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_FALSE(File_IsDirectory(path.c_str()));
    EXPECT_FALSE(Folder_IsExist(path.c_str()));
    EXPECT_FALSE(File_IsExist(path.c_str(), false));
  }
}

TEST_F(FileStatusTest, AttributeOfAFolderGivenWithSlashes) {
  folder_.MakeFolder("dir");
  const F_Attribute attribute(Text("dir") + L"/");
  EXPECT_FALSE(attribute.IsError());
  // The trailing slash is dropped, and the stored name is written with backslashes.
  EXPECT_EQ(attribute.GetAttribute(), 0x10u);
  EXPECT_EQ(attribute.GetFileName(), Backslashed("dir"));
}

TEST_F(FileStatusTest, AttributeOfAMissingPath) {
  const F_Attribute attribute(Text("missing"));
  EXPECT_TRUE(attribute.IsError());
  // A failed lookup leaves the word with every bit set. Bit tests therefore need an IsError check
  // first.
  EXPECT_EQ(attribute.GetAttribute(), 0xFFFFFFFFu);
  EXPECT_EQ(attribute.GetFileName(), L"");
}

TEST_F(FileStatusTest, FlagTestGivesTheMaskedBits) {
  const auto locked = folder_.Write("locked", "x");
  SetOwnerWrite(locked, false);
  folder_.Write(".hidden", "x");
  F_Attribute read_only(Text("locked"));
  F_Attribute hidden(Text(".hidden"));
  ASSERT_EQ(read_only.GetAttribute(), 0x21u);
  // Read-only comes from removing the owner's write permission, and hidden comes from the leading
  // dot; both words also carry 0x20.
  ASSERT_EQ(hidden.GetAttribute(), 0x22u);
  // The stored word AND flag, as is.   word 0x21: Is___Flag(3) => 1; word 0x22 => 2
  EXPECT_EQ(read_only.Is___Flag(3), 1u);
  EXPECT_EQ(hidden.Is___Flag(3), 2u);
  // The result is the masked value, not a bool: 0x22 & 0x30 gives 0x20.
  EXPECT_EQ(hidden.Is___Flag(0x30), 0x20u);
  EXPECT_EQ(hidden.Is___Flag(0x10), 0u);
}

TEST_F(FileStatusTest, SetAndClearTheReadOnlyBit) {
  const auto path = folder_.Write("f", "x");
  F_Attribute writable(Text("f"));
  EXPECT_TRUE(writable.Set__Flag(1));
  EXPECT_FALSE(OwnerMayWrite(path));
  EXPECT_EQ(writable.GetAttribute(), 0x20u);  // the stored word is not refreshed

  // A fresh object is needed to see the bit that Set__Flag put on disk.
  F_Attribute read_only(Text("f"));
  EXPECT_EQ(read_only.GetAttribute(), 0x21u);
  EXPECT_TRUE(read_only.ClearForWrite());
  EXPECT_TRUE(OwnerMayWrite(path));
}

TEST_F(FileStatusTest, ClearFlagLeavesAFileWithoutThoseBitsAlone) {
  const auto path = folder_.Write("f", "x");
  F_Attribute attribute(Text("f"));
  // The file lacks bit 1, so the call still reports success and the file stays writable.
  EXPECT_TRUE(attribute.Clear_Flag(1));
  EXPECT_TRUE(attribute.ClearForWrite());
  EXPECT_TRUE(OwnerMayWrite(path));
}

TEST_F(FileStatusTest, BitsThatCannotChangeReportFailure) {
  folder_.Write("f", "x");
  F_Attribute attribute(Text("f"));
  EXPECT_FALSE(attribute.Set__Flag(2));    // hidden comes from the name alone
  EXPECT_FALSE(attribute.ClearFlag(0x20));  // every file carries the archive bit
}

TEST_F(FileStatusTest, ChangesOnAFailedQueryFail) {
  // All four changes report false on a path that could not be read.
  F_Attribute missing(Text("missing"));
  EXPECT_FALSE(missing.ClearFlag(1));
  EXPECT_FALSE(missing.Set__Flag(1));
  EXPECT_FALSE(missing.Clear_Flag(1));  // the all-ones word has the bit, so it tries
  EXPECT_FALSE(missing.ClearForWrite());
}

}  // namespace
}  // namespace leafpress
