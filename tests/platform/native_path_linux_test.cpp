/*
 * Checks the Linux path layer: which texts count as network paths, how wide paths become byte
 * paths (backslashes to slashes, code units U+DC80..U+DCFF back to single bytes), and that any
 * byte name survives TextFromNative followed by NativePath. File operations given a network-style
 * path, or a path with an embedded NUL, must answer ENOENT and leave alone the real file that the
 * path's bytes would otherwise name. NetworkPathTest builds such paths from a scratch folder by
 * doubling the leading slash or by turning every slash into a backslash.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

using scratch::Contents;
using scratch::Exists;
using scratch::ScratchFolder;

// Only the first two characters matter, and either separator counts in either place; a single
// leading separator or a doubled one later in the text does not make a network path.
TEST(NativePath, NetworkPathsBeginWithTwoSeparators) {
  struct Row { std::wstring path; bool network; };
  const Row rows[] = {
      {L"\\\\srv\\share", true}, {L"//srv/share", true}, {L"\\/srv", true}, {L"/\\srv", true},
      {L"\\\\", true},           {L"\\srv", false},      {L"/tmp", false},  {L"/", false},
      {L"", false},              {L"C:\\a", false},      {L"a\\\\b", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.path));
    EXPECT_EQ(IsNetworkPath(row.path), row.network);
  }
}

TEST(NativePath, BackslashesBecomeSlashesAndEscapesTheirBytes) {
  struct Row { std::wstring path; std::string bytes; };
  // The last two rows map escape units back to raw bytes, e.g. U+DCFF to 0xFF and U+DCC0, U+DCAE
  // to 0xC0 0xAE.
  const Row rows[] = {
      {L"", ""},
      {L"C\\a/b", "C/a/b"},
      {L"\\tmp\\x\\", "/tmp/x/"},
      {L"caf\u00e9", "caf\xC3\xA9"},
      {std::wstring{L'a', L'\xDCFF', L'b'}, "a\xFF" "b"},
      {std::wstring{L'\xDCC0', L'\xDCAE'}, "\xC0\xAE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(NativePath(row.path), row.bytes);
  }
}

TEST(NativePath, AnyNameRoundTrips) {
  // These include bytes that are not valid UTF-8 (a lone 0xE9, 0xFF 0xFE, the overlong 0xC0 0xAE),
  // which must still come back byte for byte.
  const std::string names[] = {"plain", "caf\xE9", "\xFF\xFE", "\xC3\xA9t\xC3\xA9", "a\xC0\xAE" "b"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(NativePath(TextFromNative(name)), name);
  }
}

// "//tmp/x" names "/tmp/x" to Linux; the boundary must still treat it as a
// network path and leave the real folder alone.
class NetworkPathTest : public ::testing::Test {
 protected:
  // One more leading slash makes the absolute scratch path start with two separators.
  std::wstring Doubled(const std::string& below) const { return L"/" + folder_.Text(below); }
  std::wstring Backslashed(const std::string& below) const {
    // The added backslash plus the flipped slashes give a path starting with two backslashes.
    std::wstring text = L"\\" + folder_.Text(below);
    for (auto& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  }
  ScratchFolder folder_;
};

TEST_F(NetworkPathTest, NothingIsCreated) {
  for (const auto& path : {Doubled("made"), Backslashed("made")}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_EQ(MakeFolder(path), ENOENT);
    std::FILE* file = nullptr;
    EXPECT_EQ(OpenFile(path + L"x", L"wb", file), ENOENT);
    EXPECT_EQ(file, nullptr);
    // A network destination is refused even though the source is a local path.
    EXPECT_EQ(CopyFile(folder_.Text("tmp"), path + L"y", false), ENOENT);
  }
  folder_.Write("source", "bytes");
  // A network source is refused even though its single-slash form names an existing file.
  EXPECT_EQ(CopyFile(Doubled("source"), folder_.Text("copy"), false), ENOENT);
  // Checking the real folder shows no refused call created anything there.
  EXPECT_FALSE(Exists(folder_.Path("made")));
  EXPECT_FALSE(Exists(folder_.Path("madex")));
  EXPECT_FALSE(Exists(folder_.Path("madey")));
  EXPECT_FALSE(Exists(folder_.Path("copy")));
}

TEST_F(NetworkPathTest, ExistingThingsAreNotFoundAndStay) {
  folder_.Write("file", "bytes");
  folder_.MakeFolder("sub");
  for (const auto& path : {Doubled("file"), Backslashed("file")}) {
    SCOPED_TRACE(utf8::Encode(path));
    FileStatus status;
    EXPECT_EQ(QueryStatus(path, status), ENOENT);
    // A refused query leaves the status at its default size of zero.
    EXPECT_EQ(status.size, 0u);
    EXPECT_FALSE(PathExists(path));
    uint32_t word = 0;
    EXPECT_EQ(GetAttributes(path, word), ENOENT);
    EXPECT_EQ(SetAttributes(path, kAttrArchive | kAttrReadOnly), ENOENT);
    EXPECT_EQ(RemoveFile(path), ENOENT);
    std::string bytes;
    EXPECT_EQ(ReadFile(path, bytes), ENOENT);
    std::FILE* file = nullptr;
    EXPECT_EQ(OpenFile(path, L"rb", file), ENOENT);
    EXPECT_EQ(file, nullptr);
  }
  FolderEntries entries;
  EXPECT_EQ(ListFolder(Doubled(""), entries), ENOENT);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(RemoveFolder(Doubled("sub")), ENOENT);
  EXPECT_EQ(Contents(folder_.Path("file")), "bytes");
  // The file is still writable by its owner, so the refused SetAttributes did not apply read-only.
  EXPECT_TRUE(scratch::OwnerMayWrite(folder_.Path("file")));
  EXPECT_TRUE(Exists(folder_.Path("sub")));
}

TEST(NativePathNul, ATextWithANulNeverActsOnItsFront) {
  ScratchFolder folder;
  folder.Write("file", "bytes");
  // The length-taking constructor keeps the NUL, so the text continues with "/x" after it.
  const std::wstring path = folder.Text("file") + std::wstring(L"\0/x", 3);
  FileStatus status;
  EXPECT_EQ(QueryStatus(path, status), ENOENT);
  EXPECT_EQ(RemoveFile(path), ENOENT);
  std::FILE* file = nullptr;
  EXPECT_EQ(OpenFile(path, L"wb", file), ENOENT);
  EXPECT_EQ(file, nullptr);
  // The content is unchanged, so the "wb" open did not truncate the file named by the text before
  // the NUL.
  EXPECT_EQ(Contents(folder.Path("file")), "bytes");
}

}  // namespace
}  // namespace leafpress::platform
