#include "fs/folder_create.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "support/system_facts.hpp"

namespace leafpress {
namespace {

using scratch::Exists;

class FolderCreateTest : public ::testing::Test {
 protected:
  std::wstring Backslashed(const std::string& below) const {
    std::wstring text = folder_.Text(below);
    for (auto& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  }
  // Every trace-log entry written so far, as one text (UTF-16LE decoded).
  std::wstring TraceText() const {
    const std::string log_folder = folder_.Path("home/.local/share/Temp/Temp/DbgDump/WC");
    std::wstring text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(log_folder, error)) {
      const std::string bytes = scratch::Contents(entry.path().string());
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
      }
    }
    return text;
  }
  scratch::ScratchFolder folder_;
};

TEST_F(FolderCreateTest, ExistingFolderNeedsNothing) {
  folder_.MakeFolder("there");
  for (const std::wstring& path : {folder_.Text("there"), folder_.Text("there") + L"/",
                                   Backslashed("there") + L"\\"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_TRUE(Folder_Create(path));
  }
  EXPECT_EQ(TraceText(), L"");
}

TEST_F(FolderCreateTest, EveryMissingLevelIsMade) {
  EXPECT_TRUE(Folder_Create(folder_.Text("x/y/z/")));
  EXPECT_TRUE(Exists(folder_.Path("x/y/z")));
  EXPECT_TRUE(Folder_Create(Backslashed("a") + L"\\\\b\\c"));  // a doubled separator collapses
  EXPECT_TRUE(Exists(folder_.Path("a/b/c")));
  EXPECT_TRUE(Folder_Create(folder_.Text("mixed") + L"\\p/q"));
  EXPECT_TRUE(Exists(folder_.Path("mixed/p/q")));
}

TEST_F(FolderCreateTest, EmptyPathAndRootNeedNothing) {
  EXPECT_TRUE(Folder_Create(L""));
  EXPECT_TRUE(Folder_Create(L"\\"));
  EXPECT_TRUE(Folder_Create(L"/"));
}

TEST_F(FolderCreateTest, RelativePathIsMadeBelowTheCurrentFolder) {
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder_.Text()));
  // L"a\\b"              => made below the current folder
  const bool made = Folder_Create(L"rel\\sub");
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_TRUE(made);
  EXPECT_TRUE(Exists(folder_.Path("rel/sub")));
}

TEST_F(FolderCreateTest, AFileInTheWayFailsAtItsOwnLevel) {
  folder_.Write("d/file", "x");
  // L"/tmp/file/sub"     => false, logs "Can't create \tmp\file" (a file is in the way)
  EXPECT_FALSE(Folder_Create(folder_.Text("d/file/sub/deeper")));
  EXPECT_FALSE(Exists(folder_.Path("d/file/sub")));
  const std::wstring trace = TraceText();
  EXPECT_NE(trace.find(L"\tCan't create " + Backslashed("d/file") + L"\r\n"), std::wstring::npos)
      << utf8::Encode(trace);
}

TEST_F(FolderCreateTest, LevelsMadeBeforeAFailureStay) {
  const std::string too_long(300, 'n');  // longer than a name may be
  EXPECT_FALSE(Folder_Create(folder_.Text("lv/one/two/" + too_long + "/x")));
  EXPECT_TRUE(Exists(folder_.Path("lv/one/two")));
  const std::wstring trace = TraceText();
  EXPECT_NE(trace.find(L"\tCan't create " + Backslashed("lv/one/two/" + too_long) + L"\r\n"),
            std::wstring::npos);
  EXPECT_EQ(trace.find(utf8::Decode(too_long) + L"\\x"), std::wstring::npos);
}

TEST_F(FolderCreateTest, ColonLevelsAreNeverMade) {
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder_.Text()));
  const bool drive = Folder_Create(L"C:\\a");
  const bool middle = Folder_Create(L"x\\b:\\c");
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_FALSE(drive);  // C: is skipped, so C:\a has no parent to go in
  EXPECT_FALSE(Exists(folder_.Path("C:")));
  EXPECT_FALSE(middle);
  EXPECT_TRUE(Exists(folder_.Path("x")));
  EXPECT_FALSE(Exists(folder_.Path("x/b:")));
  EXPECT_NE(TraceText().find(L"Can't create C:\\a\r\n"), std::wstring::npos);
}

// "\\" + an existing folder would be that folder to Linux: nothing may be made
// there, and only the level below the share is even tried.
TEST_F(FolderCreateTest, NetworkPathsCreateNothing) {
  for (const std::wstring& path :
       {L"\\" + Backslashed("srv") + L"\\x\\y", L"/" + folder_.Text("srv") + L"/x/y"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_FALSE(Folder_Create(path));
  }
  EXPECT_FALSE(Exists(folder_.Path("srv")));
  // L"\\\\srv\\share\\x" => tries only \\srv\share\x (which Linux refuses: false)
  EXPECT_FALSE(Folder_Create(L"\\\\srv\\share\\x"));
  const std::wstring trace = TraceText();
  EXPECT_NE(trace.find(L"Can't create \\\\srv\\share\\x\r\n"), std::wstring::npos);
  EXPECT_EQ(trace.find(L"Can't create \\\\srv\r\n"), std::wstring::npos);
  EXPECT_EQ(trace.find(L"Can't create \\\\srv\\share\r\n"), std::wstring::npos);
}

TEST_F(FolderCreateTest, ServerAndShareAloneNeedNothing) {
  EXPECT_TRUE(Folder_Create(L"\\\\srv"));
  EXPECT_TRUE(Folder_Create(L"\\\\srv\\share\\"));
  EXPECT_EQ(TraceText(), L"");
}

// When the trace log cannot make its own folder, the failure it reports must
// not lead back into the trace log without end: one open's hundred
// attempts at the log file, counted rather than waited for.
TEST_F(FolderCreateTest, ATraceLogThatCannotMakeItsFolderEndsTheCycle) {
  fixtures::CountedPauses pauses;
  folder_.Write("blocked", "x");
  scratch::ScopedVariable data_home("XDG_DATA_HOME");
  data_home.Set(folder_.Path("blocked/data"));
  folder_.Write("other/file", "x");
  EXPECT_FALSE(Folder_Create(folder_.Text("other/file/sub")));
  EXPECT_FALSE(Exists(folder_.Path("blocked/data")));
#ifndef _WIN32  // the log's folder follows $XDG_DATA_HOME only on Linux
  EXPECT_EQ(pauses.Take().size(), 100u);
#endif
}

TEST_F(FolderCreateTest, LogMessageIsAlwaysTrue) {
  EXPECT_TRUE(Log_Message(L"a message\r\nover two lines"));
  EXPECT_NE(TraceText().find(L"a message\t\tover two lines\r\n"), std::wstring::npos);
  EXPECT_TRUE(Log_Message(L""));
}

}  // namespace
}  // namespace leafpress
