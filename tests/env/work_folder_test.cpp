#include "env/work_folder.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/scratch_folder.hpp"
#include "support/child_process.hpp"
#include "support/local_time.hpp"
#include "support/trace_files.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using fixtures::LocalText;
using fixtures::PinnedLocalTime;
using fixtures::TraceEntries;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring Backslashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// The header's examples, each run by a row of the tests below:
//   {folder, own, closed}       => true
//   {folder, own, others write} => false   (mode 0777, or 0775)
//   {folder, someone else's}    => false
//   {a link, own, closed}       => false

TEST(WorkFolderTitle, RecordedNameWinsUnlessItDiffersOnlyInCase) {
  struct Row { std::wstring running, recorded, title; };
  const Row rows[] = {
      {L"tool.exe", L"viewer.exe", L"viewer"},
      {L"server.exe", L"SERVER.EXE", L"server"},
      {L"SERVER.EXE", L"server.exe", L"SERVER"},
      {L"server.exe", L"", L"server"},
      {L"server", L"server", L"server"},
      {L"", L"viewer.exe", L"viewer"},
      {L"a.b.exe", L"", L"a.b"},
      {L"", L"", L"20240506"},
      // A name without a title gives no title; only an empty name gives the date.
      {L".x", L"", L""},
      {L"a?b.exe", L"", L""},
      {L"server.exe", L".x", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.running + L" / " + row.recorded));
    EXPECT_EQ(Movik_tmp_Title(row.running, row.recorded, L"20240506"), row.title);
  }
}

class WorkFolderTest : public ::testing::Test {
 protected:
  WorkFolderTest() { CaptureStderr(); }  // the once-only notices of the first call
  ~WorkFolderTest() override { GetCapturedStderr(); }

  std::wstring Today() const { return Wide(LocalText(std::time(nullptr), "%Y%m%d")); }
  std::wstring Tmp() const { return scratch_.Text("tmp") + L"/"; }

  const PinnedLocalTime noon_{12, 0, 0};  // far from midnight: the date holds
  scratch::ScratchFolder scratch_;
};

TEST_F(WorkFolderTest, WorkAndDatedFoldersBelowTheTemporaryFolder) {
  const std::wstring work = Tmp() + L"Movik.tmp\\leafpress_tests\\";
  EXPECT_EQ(Get_Movik_tmp_Path(), work);
  EXPECT_FALSE(scratch::Exists(scratch_.Path("tmp/Movik.tmp")));  // the path alone makes nothing
  EXPECT_EQ(Get_Movik_tmp_date(), work + Today() + L"\\");
  EXPECT_TRUE(scratch::Exists(scratch_.Path("tmp/Movik.tmp/leafpress_tests")));
  EXPECT_TRUE(scratch::Exists(scratch_.Path("tmp/Movik.tmp/leafpress_tests/") + LocalText(std::time(nullptr), "%Y%m%d")));
  EXPECT_EQ(Get_Movik_tmp(), work);
  EXPECT_TRUE(TraceEntries(scratch_).empty());
}

TEST_F(WorkFolderTest, OneSeparatorAfterTheTemporaryFolder) {
  for (const std::string suffix : {"", "/"}) {
    SCOPED_TRACE(suffix);
    scratch::SetVariable("TMPDIR", (scratch_.Path("tmp") + suffix));
    EXPECT_EQ(Get_Movik_tmp_Path(), Tmp() + L"Movik.tmp\\leafpress_tests\\");
  }
}

// A file named Movik.tmp in the temporary folder blocks the work folder: the
// failed level and the fallback go to the trace log, and the dated folder is
// made below the fallback.
TEST_F(WorkFolderTest, ABlockedWorkFolderFallsBackToTheDocumentsFolder) {
  scratch_.Write("tmp/Movik.tmp", "in the way");
  const std::wstring fallback = scratch_.Text("home/.local/share") + L"\\Temp\\Temp\\Movik.tmp\\leafpress_tests";
  EXPECT_EQ(Get_Movik_tmp_date(), fallback + L"\\" + Today() + L"\\");
  EXPECT_TRUE(scratch::Exists(scratch_.Path("home/.local/share/Temp/Temp/Movik.tmp/leafpress_tests/") +
                              LocalText(std::time(nullptr), "%Y%m%d")));
  const auto entries = TraceEntries(scratch_);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, L"Can't create " + Backslashed(scratch_.Text("tmp/Movik.tmp")));
  EXPECT_EQ(entries[1].message, fallback);
  // The fallback alone, not made by Get_Movik_tmp.
  EXPECT_EQ(Get_Movik_tmp(), fallback + L"\\");
}

// A dated folder that cannot be made leaves the undated work folder.
TEST_F(WorkFolderTest, ABlockedDatedFolderGivesTheWorkFolder) {
  const std::string today = LocalText(std::time(nullptr), "%Y%m%d");
  scratch_.Write("tmp/Movik.tmp/leafpress_tests/" + today, "in the way");
  const std::wstring work = Tmp() + L"Movik.tmp\\leafpress_tests\\";
  EXPECT_EQ(Get_Movik_tmp_date(), work);
  const auto entries = TraceEntries(scratch_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message,
            L"Can't create " + Backslashed(scratch_.Text("tmp/Movik.tmp/leafpress_tests/") + Wide(today)));
}

TEST(WorkFolderOwn, OnlyAFolderOfTheUsersOwnClosedToOthers) {
  struct Row { bool is_folder, owned_by_user, others_may_write, own; };
  const Row rows[] = {
      {true, true, false, true},
      {true, true, true, false},    // mode 0777, or 0775
      {true, false, false, false},  // someone else's
      {true, false, true, false},
      {false, true, false, false},  // a link, or a file
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.is_folder << row.owned_by_user << row.others_may_write);
    EXPECT_EQ(WorkFolder_IsOwn({row.is_folder, row.owned_by_user, row.others_may_write}), row.own);
  }
}

#ifndef _WIN32  // modes and links of the Linux backend
// Made here, every level below the temporary folder is closed to others,
// whatever the umask lets through.
TEST_F(WorkFolderTest, LevelsAreMadeClosedToOthers) {
  const mode_t umask_was = umask(0);
  const std::wstring dated = Get_Movik_tmp_date();
  umask(umask_was);
  EXPECT_EQ(dated, Tmp() + L"Movik.tmp\\leafpress_tests\\" + Today() + L"\\");
  const std::string levels[] = {"tmp/Movik.tmp", "tmp/Movik.tmp/leafpress_tests",
                                "tmp/Movik.tmp/leafpress_tests/" + LocalText(std::time(nullptr), "%Y%m%d")};
  for (const std::string& level : levels) {
    SCOPED_TRACE(level);
    struct stat st {};
    ASSERT_EQ(stat(scratch_.Path(level).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// A level that others may write (any of them could have made it, or may
// swap what is in it), or a link in its place, is refused and traced: the
// work folder falls back to the user's own data folder; a dated folder so,
// to the undated work folder. (Mode 0777 refuses even under root; the
// owner's half of the rule is the table above.)
TEST_F(WorkFolderTest, ALevelOpenToOthersOrALinkIsRefused) {
  const std::string today = LocalText(std::time(nullptr), "%Y%m%d");
  enum Falls { kToFallback, kToWorkFolder };
  struct Row { std::string level; bool link; Falls falls; };
  const Row rows[] = {
      {"Movik.tmp", false, kToFallback},
      {"Movik.tmp/leafpress_tests", false, kToFallback},
      {"Movik.tmp/leafpress_tests/" + today, false, kToWorkFolder},
      {"Movik.tmp", true, kToFallback},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    scratch::ScratchFolder scratch;  // a temporary folder and a trace log of its own
    const std::string level = scratch.Path("tmp/" + row.level);
    if (row.link) {
      const std::string elsewhere = scratch.MakeFolder("elsewhere");
      ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
      ASSERT_EQ(symlink(elsewhere.c_str(), level.c_str()), 0);
    } else {
      scratch.MakeFolder("tmp/" + row.level);
      for (std::size_t at = 0; (at = row.level.find('/', at + 1)) != std::string::npos;) {
        ASSERT_EQ(chmod(scratch.Path("tmp/" + row.level.substr(0, at)).c_str(), 0700), 0);  // whatever the umask
      }
      ASSERT_EQ(chmod(level.c_str(), 0777), 0);
    }
    const std::wstring work = scratch.Text("tmp") + L"/Movik.tmp\\leafpress_tests\\";
    const std::wstring fallback =
        scratch.Text("home/.local/share") + L"\\Temp\\Temp\\Movik.tmp\\leafpress_tests";
    EXPECT_EQ(Get_Movik_tmp_date(), row.falls == kToFallback ? fallback + L"\\" + Today() + L"\\" : work);
    const auto entries = TraceEntries(scratch);
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, L"Not the user's own folder, or open to others: " +
                                      scratch.Text("tmp") + L"/" + Backslashed(utf8::Decode(row.level)));
    if (row.falls == kToFallback) {
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[1].message, fallback);
    }
  }
}

#endif  // _WIN32

TEST(WorkFolderChild, AsksForTheDatedFolderTwice) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  scratch::ScratchFolder scratch;
  EXPECT_EQ(Get_Movik_tmp_date(), Get_Movik_tmp_date());
}

// The module-name notice comes once per process, and the program file is
// asked for its recorded name only once.
TEST_F(WorkFolderTest, NoticesComeOncePerProcess) {
  const auto child = fixtures::RunTestInChild("WorkFolderChild.AsksForTheDatedFolderTwice");
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.error_text,
            "::get_arv() ... empty\n"
            "::GetFileVersionInfoSize ... 0\n"
            "::GetFileVersionInfoSize ... 0\n");
}

}  // namespace
}  // namespace leafpress
