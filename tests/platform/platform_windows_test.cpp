// The Windows backend of the platform layer, on the system's own calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "env/version_info.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "support/system_facts.hpp"

namespace leafpress::platform {
namespace {

std::vector<std::wstring> Names(const FolderEntries& entries) {
  std::vector<std::wstring> names;
  for (size_t i = 0; i < entries.size(); ++i) names.push_back(entries.Name(i));
  return names;
}

// Each test gets its own scratch folder; while it lives, the temporary and home variables point
// into it, so TempFolder below resolves to its "tmp" subfolder.
class PlatformWindowsTest : public ::testing::Test {
 protected:
  scratch::ScratchFolder folder_;
};

TEST_F(PlatformWindowsTest, TempFolderIsTmpWithItsFinalBackslash) {
  // TempFolder keeps exactly one trailing backslash after the scratch "tmp" folder, so a caller
  // can append a file name directly.
  EXPECT_EQ(TempFolder(), folder_.Text("tmp") + L"\\");
}

TEST_F(PlatformWindowsTest, StatusOfFilesAndFolders) {
  folder_.Write("f.txt", "hello");
  folder_.MakeFolder("d");
  FileStatus status;
  ASSERT_EQ(QueryStatus(folder_.Text("f.txt"), status), 0);
  // Masking with 0xF000 keeps only the type bits of the mode; the file and the folder must give
  // different values there.
  EXPECT_EQ(status.mode & 0xF000, 0x8000);
  EXPECT_EQ(status.size, 5u);
  ASSERT_EQ(QueryStatus(folder_.Text("d"), status), 0);
  EXPECT_EQ(status.mode & 0xF000, 0x4000);
  // A missing path gives ENOENT and resets size to 0 rather than leaving the value from the
  // earlier query in place.
  EXPECT_EQ(QueryStatus(folder_.Text("missing"), status), ENOENT);
  EXPECT_EQ(status.size, 0u);
  // A name with an embedded NUL (three characters: 'a', NUL, 'b') is reported as not found.
  EXPECT_EQ(QueryStatus(std::wstring(L"a\0b", 3), status), ENOENT);
  EXPECT_TRUE(PathExists(folder_.Text("f.txt")));
  EXPECT_FALSE(PathExists(folder_.Text("missing")));
}

// The expected order puts "." and ".." first, then compares names with letters case-folded, so
// "B.htm" sits between "a.htm" and "c", and "Sub" comes last.
TEST_F(PlatformWindowsTest, ListingIsSortedWithAToZFolded) {
  for (const char* name : {"d.htm", "B.htm", "c", "a.htm"}) folder_.Write(std::string("list/") + name, "x");
  folder_.MakeFolder("list/Sub");
  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text("list"), entries), 0);
  EXPECT_EQ(Names(entries), (std::vector<std::wstring>{L".", L"..", L"a.htm", L"B.htm", L"c", L"d.htm", L"Sub"}));
  // Index 6 is "Sub", whose facts must carry the folder attribute; index 2 is "a.htm", whose
  // content "x" is one byte.
  EXPECT_NE(entries.FactsOf(6).attributes & kAttrFolder, 0u);
  EXPECT_EQ(entries.FactsOf(2).size, 1u);
  // A trailing backslash on the folder path gives the same seven entries.
  ASSERT_EQ(ListFolder(folder_.Text("list") + L"\\", entries), 0);
  EXPECT_EQ(entries.size(), 7u);
  // Failure on a missing folder also clears the entries left from the previous listing.
  EXPECT_EQ(ListFolder(folder_.Text("missing"), entries), ENOENT);
  EXPECT_TRUE(entries.empty());
}

TEST_F(PlatformWindowsTest, NamesBeyondTheBasicPlaneComeBackAsPairs) {
  const std::wstring name = L"leaf\U0001F343.htm";
  ASSERT_EQ(name.size(), 10u);  // the leaf is a surrogate pair
  // The file is created through its UTF-8 name; the listing must give back the same wide text,
  // surrogate pair included.
  folder_.Write("odd/" + utf8::Encode(name), "x");
  FolderEntries entries;
  ASSERT_EQ(ListFolder(folder_.Text("odd"), entries), 0);
  EXPECT_EQ(Names(entries), (std::vector<std::wstring>{L".", L"..", name}));
}

TEST_F(PlatformWindowsTest, ReadOnlyAttributeRoundTrip) {
  // Write returns the UTF-8 path, and Decode turns it into the wide text the platform calls take.
  const std::wstring file = utf8::Decode(folder_.Write("r.txt", "x"));
  uint32_t before = 0;
  ASSERT_EQ(GetAttributes(file, before), 0);
  EXPECT_EQ(before & kAttrReadOnly, 0u);
  uint32_t word = 0;
  // Only the read-only bit is set and then cleared on top of the original word, so both directions
  // are checked while every other attribute stays as it was.
  ASSERT_EQ(SetAttributes(file, before | kAttrReadOnly), 0);
  EXPECT_EQ(GetAttributes(file, word), 0);
  EXPECT_NE(word & kAttrReadOnly, 0u);
  ASSERT_EQ(SetAttributes(file, before & ~kAttrReadOnly), 0);
  EXPECT_EQ(GetAttributes(file, word), 0);
  EXPECT_EQ(word & kAttrReadOnly, 0u);
  // A missing file gives ENOENT and sets the word to 0.
  EXPECT_EQ(GetAttributes(folder_.Text("missing"), word), ENOENT);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(GetAttributes(folder_.Text(), word), 0);
  EXPECT_NE(word & kAttrFolder, 0u);
}

TEST_F(PlatformWindowsTest, FoldersAndFilesComeAndGo) {
  // Making the same folder twice gives EEXIST the second time; a folder whose parent does not
  // exist gives ENOENT.
  EXPECT_EQ(MakeFolder(folder_.Text("new")), 0);
  EXPECT_EQ(MakeFolder(folder_.Text("new")), EEXIST);
  EXPECT_EQ(MakeFolder(folder_.Text("no/such")), ENOENT);
  EXPECT_EQ(RemoveFolder(folder_.Text("new")), 0);
  folder_.Write("gone.txt", "x");
  EXPECT_EQ(RemoveFile(folder_.Text("gone.txt")), 0);
  EXPECT_EQ(RemoveFile(folder_.Text("gone.txt")), ENOENT);
}

TEST_F(PlatformWindowsTest, CopyKeepsAnExistingTargetWhenAsked) {
  folder_.Write("from.txt", "new");
  folder_.Write("to.txt", "old");
  // With the last argument true, an existing target is refused with EEXIST and keeps "old"; with
  // false it is overwritten with "new".
  EXPECT_EQ(CopyFile(folder_.Text("from.txt"), folder_.Text("to.txt"), true), EEXIST);
  EXPECT_EQ(scratch::Contents(folder_.Path("to.txt")), "old");
  EXPECT_EQ(CopyFile(folder_.Text("from.txt"), folder_.Text("to.txt"), false), 0);
  EXPECT_EQ(scratch::Contents(folder_.Path("to.txt")), "new");
  EXPECT_EQ(CopyFile(folder_.Text("missing"), folder_.Text("x.txt"), false), ENOENT);
}

TEST_F(PlatformWindowsTest, OpenFileRefusesModesTheRuntimeWouldAbortOn) {
  const std::wstring file = folder_.Text("m.txt");
  // An empty mode, an unknown letter, a bad suffix and a non-ASCII character must each be refused
  // with EINVAL and a null stream.
  for (const std::wstring mode : {L"", L"x", L"rz", L"w\u00e9"}) {
    SCOPED_TRACE(utf8::Encode(mode));
    std::FILE* refused = stdin;  // any non-null value: a refusal leaves nullptr
    EXPECT_EQ(OpenFile(file, mode, refused), EINVAL);
    EXPECT_EQ(refused, nullptr);
  }
  std::FILE* written = nullptr;
  ASSERT_EQ(OpenFile(file, L"wb", written), 0);
  ASSERT_NE(written, nullptr);
  // Writing through the returned stream and reading back with ReadFile checks that "wb" yields a
  // real binary stream.
  std::fputs("abc", written);
  std::fclose(written);
  std::string bytes;
  EXPECT_EQ(ReadFile(file, bytes), 0);
  EXPECT_EQ(bytes, "abc");
}

// While one append handle is open, a second append open fails and yields nullptr, yet a read-only
// open succeeds; once the first handle closes, appending works again.
TEST_F(PlatformWindowsTest, TwoWritersTakeTurns) {
  const std::wstring file = folder_.Text("shared.txt");
  std::FILE* first = nullptr;
  ASSERT_EQ(OpenFile(file, L"ab", first), 0);
  ASSERT_NE(first, nullptr);
  std::FILE* refused = nullptr;
  EXPECT_NE(OpenFile(file, L"ab", refused), 0);  // the caller retries
  EXPECT_EQ(refused, nullptr);
  std::FILE* reader = nullptr;
  EXPECT_EQ(OpenFile(file, L"rb", reader), 0);
  EXPECT_NE(reader, nullptr);
  if (reader != nullptr) std::fclose(reader);
  std::fclose(first);
  std::FILE* second = nullptr;
  EXPECT_EQ(OpenFile(file, L"ab", second), 0);
  EXPECT_NE(second, nullptr);
  if (second != nullptr) std::fclose(second);
}

TEST_F(PlatformWindowsTest, ProcessFacts) {
  // Each process fact must equal the value that the fixtures take from the system directly.
  EXPECT_EQ(ProgramPath(), fixtures::SystemProgramPath());
  EXPECT_EQ(UserName(), fixtures::SystemUserName());
  EXPECT_EQ(CurrentFolder(), fixtures::SystemCurrentFolder());
  // Folder number 46 must resolve to something, and -1 yields empty text.
  EXPECT_FALSE(SpecialFolder(46).empty());
  EXPECT_EQ(SpecialFolder(-1), L"");
  // A path that does not exist comes back from LongPathForm unchanged.
  EXPECT_EQ(LongPathForm(L"Z:\\no\\such\\path"), L"Z:\\no\\such\\path");
  scratch::SetVariable("LEAFPRESS_WINDOWS_TEST", "v\xC3\xA9");
  std::wstring value;
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_WINDOWS_TEST", value), 0);
  EXPECT_EQ(value, L"v\u00e9");
  scratch::UnsetVariable("LEAFPRESS_WINDOWS_TEST");
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_WINDOWS_TEST", value), ENOENT);
  // A name containing '=' is refused with EINVAL.
  EXPECT_EQ(GetEnvironment(L"A=B", value), EINVAL);
}

TEST(PlatformWindowsProgram, TheProgramNamesItsOriginalFile) {
  // The built program's path, decoded from UTF-8, must report "leafpress.exe" through
  // Get_OriginalFilename.
  EXPECT_EQ(leafpress::Get_OriginalFilename(utf8::Decode(LEAFPRESS_EXE).c_str()), L"leafpress.exe");
}

}  // namespace
}  // namespace leafpress::platform
