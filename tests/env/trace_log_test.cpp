#include "env/trace_log.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fs/folder_create.hpp"
#include "platform/scratch_folder.hpp"
#include "support/child_process.hpp"
#include "support/counted_pauses.hpp"
#include "support/local_time.hpp"
#include "support/system_facts.hpp"
#include "support/trace_files.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using fixtures::LocalText;
using fixtures::PinnedLocalTime;
using fixtures::TraceEntries;
using fixtures::TraceFileNames;
using fixtures::TraceFolder;
using fixtures::Utf16le;

constexpr const char* kStamp = "%Y/%m/%d %H:%M:%S";
constexpr long kDay = 86400;

// What the header line names, taken straight from the system.
std::wstring UserName() { return fixtures::SystemUserName(); }
std::wstring CurrentFolder() { return fixtures::SystemCurrentFolder(); }
std::wstring ProgramPath() { return fixtures::SystemProgramPath(); }
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class TraceLogTest : public ::testing::Test {
 protected:
  // A fresh data home for one attempt, so a retried attempt starts clean.
  std::string FreshDataHome() {
    const std::string home = scratch_.MakeFolder("data" + std::to_string(++homes_));
    scratch::SetVariable("XDG_DATA_HOME", home);
    return home;
  }

  // Runs one trace in a fresh data home until it starts and ends within one
  // second, so its time stamps are known; gives that second.
  std::time_t TraceInOneSecond(const std::wstring& message, std::string& data_home) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      data_home = FreshDataHome();
      const std::time_t before = std::time(nullptr);
      EXPECT_TRUE(mv_Trace(message));
      if (std::time(nullptr) == before) return before;
    }
    ADD_FAILURE() << "no trace call kept within one second";
    return 0;
  }

  std::string Header(std::time_t t) const {
    const std::wstring tmp = Wide(scratch_.Path("tmp")) + L"/";
    return Utf16le(Wide(LocalText(t, kStamp)) + L"\t" + UserName() + L"\t\t" + tmp + L"\t\t" +
                   CurrentFolder() + L"\t\t" + ProgramPath() + L"\t\t\r\n");
  }
  static std::string Entry(std::time_t t, const std::wstring& message) {
    return Utf16le(Wide(LocalText(t, kStamp)) + L"\tleafpress_tests\t" + message + L"\r\n");
  }
  static std::string HourFile(std::time_t t) { return LocalText(t, "%m%d_%H") + ".txt"; }

  scratch::ScratchFolder scratch_;
  int homes_ = 0;
};

TEST_F(TraceLogTest, FirstEntryOfAnHourCreatesTheFileWithItsHeader) {
  const PinnedLocalTime at(14, 5, 9);
  std::string home;
  const std::time_t t = TraceInOneSecond(L"Can't create X:\\a", home);
  const std::string folder = TraceFolder(home);
  ASSERT_EQ(TraceFileNames(folder), std::vector<std::string>{HourFile(t)});
  EXPECT_EQ(scratch::Contents(folder + "/" + HourFile(t)),
            "\xFF\xFE" + Header(t) + Entry(t, L"Can't create X:\\a"));
}

TEST_F(TraceLogTest, LaterEntriesOfTheHourAddOnlyTheirLine) {
  const PinnedLocalTime at(13, 30, 0);
  std::string home;
  const std::time_t t = TraceInOneSecond(L"first", home);
  const std::string file = TraceFolder(home) + "/" + HourFile(t);
  const std::string after_first = scratch::Contents(file);
  const std::time_t second = std::time(nullptr);
  ASSERT_TRUE(mv_Trace(L"second"));
  const std::string after_second = scratch::Contents(file);
  ASSERT_EQ(after_second.substr(0, after_first.size()), after_first);
  const std::string added = after_second.substr(after_first.size());
  // The stamp is the second of the call or the one after it.
  EXPECT_TRUE(added == Entry(second, L"second") || added == Entry(second + 1, L"second"));
  EXPECT_EQ(TraceFileNames(TraceFolder(home)).size(), 1u);
}

TEST_F(TraceLogTest, MessagesStayOnOneLine) {
  const PinnedLocalTime at(9, 30, 0);
  struct Row { std::wstring message; std::wstring written; };
  const Row rows[] = {
      {L"line1\r\nline2", L"line1\t\tline2"},
      {L"a\nb", L"a\tb"},
      {L"a\rb", L"a\tb"},
      {L"tab\tkept", L"tab\tkept"},
      {L"", L""},
      {L"Bl\u00e4tter \U0001F343", L"Bl\u00e4tter \U0001F343"},
  };
  const std::string home = FreshDataHome();
  for (const auto& row : rows) ASSERT_TRUE(mv_Trace(row.message));
  const auto entries = TraceEntries(TraceFolder(home));
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].program, L"leafpress_tests");
    EXPECT_EQ(entries[i].message, rows[i].written);
  }
}

// A character above U+FFFF is written as a surrogate pair; an empty message
// leaves the program name, one tab and the line end.
TEST_F(TraceLogTest, EntryBytesOfAwkwardMessages) {
  const PinnedLocalTime at(9, 30, 0);
  std::string home;
  std::time_t t = TraceInOneSecond(L"\U0001F343", home);
  std::string bytes = scratch::Contents(TraceFolder(home) + "/" + HourFile(t));
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x3C\xD8\x43\xDF\r\0\n\0", 8));
  t = TraceInOneSecond(L"", home);
  bytes = scratch::Contents(TraceFolder(home) + "/" + HourFile(t));
  EXPECT_EQ(bytes, "\xFF\xFE" + Header(t) + Entry(t, L""));
  EXPECT_EQ(Entry(t, L"").substr(Entry(t, L"").size() - 6), std::string("\t\0\r\0\n\0", 6));
}

// 13:59:59 and 14:00:00 fall into two files, each with its own header.
TEST_F(TraceLogTest, EachHourHasItsOwnFile) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string folder = TraceFolder(FreshDataHome());
    struct Call { int hour, minute, second; std::wstring message; std::string name, bytes; };
    Call calls[] = {{13, 59, 59, L"before", "", ""}, {14, 0, 0, L"after", "", ""}};
    bool in_time = true;
    for (auto& call : calls) {
      const PinnedLocalTime at(call.hour, call.minute, call.second);
      const std::time_t t = std::time(nullptr);
      ASSERT_TRUE(mv_Trace(call.message));
      in_time = in_time && std::time(nullptr) == t;
      call.name = HourFile(t);
      call.bytes = "\xFF\xFE" + Header(t) + Entry(t, call.message);
    }
    if (!in_time) continue;
    EXPECT_EQ(calls[0].name.substr(4), "_13.txt");
    EXPECT_EQ(calls[1].name.substr(4), "_14.txt");
    EXPECT_EQ(TraceFileNames(folder), (std::vector<std::string>{calls[0].name, calls[1].name}));
    for (const auto& call : calls) {
      SCOPED_TRACE(call.name);
      EXPECT_EQ(scratch::Contents(folder + "/" + call.name), call.bytes);
    }
    return;
  }
  FAIL() << "no pair of trace calls kept within their seconds";
}

// When the log folder cannot be made, Folder_Create reports that through the
// trace log, which does not enter itself again: the call ends, after one
// open's hundred attempts over ten seconds (a nested call would make a
// hundred more), with false and nothing written.
TEST_F(TraceLogTest, AnUncreatableLogFolderEndsAfterOneAttempt) {
  const std::string blocker = scratch_.Write("blocker", "in the way");
  scratch::SetVariable("XDG_DATA_HOME", blocker);
  fixtures::CountedPauses pauses;
  EXPECT_FALSE(mv_Trace(L"lost"));
  EXPECT_EQ(pauses.Take(), std::vector<uint32_t>(100, 100));
  EXPECT_EQ(scratch::Contents(blocker), "in the way");
  // The guard is lifted again: the next trace with a usable folder works.
  const std::string home = FreshDataHome();
  EXPECT_TRUE(mv_Trace(L"kept"));
  const auto entries = TraceEntries(TraceFolder(home));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, L"kept");
}

// A level that cannot be made elsewhere is reported in the log as usual.
TEST_F(TraceLogTest, FolderFailuresElsewhereAreTraced) {
  const std::string home = FreshDataHome();
  scratch_.Write("file", "x");
  const std::wstring through_file = scratch_.Text("file") + L"\\sub";
  EXPECT_FALSE(Folder_Create(through_file));
  const auto entries = TraceEntries(TraceFolder(home));
  ASSERT_EQ(entries.size(), 1u);
  std::wstring level = scratch_.Text("file");
  std::replace(level.begin(), level.end(), L'/', L'\\');  // Folder_Create tidies the path
  EXPECT_EQ(entries[0].message, L"Can't create " + level);
}

// Without a data home the log folder is relative to the current folder.
TEST_F(TraceLogTest, AnUnknownDocumentsFolderLeavesARelativeLogFolder) {
  const std::string work = scratch_.MakeFolder("work");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  scratch::UnsetVariable("XDG_DATA_HOME");
  scratch::UnsetVariable("HOME");
  const bool written = mv_Trace(L"relative");
  std::filesystem::current_path(before);
  EXPECT_TRUE(written);
  EXPECT_EQ(TraceEntries(work + "/Temp/Temp/DbgDump/WC").size(), 1u);
}

TEST(TraceLogChild, TracesOnceAndExits) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  EXPECT_TRUE(mv_Trace(L"from the child"));
}

constexpr int kEntriesPerChild = 200;
const std::wstring kLongMessage(3000, L'x');  // longer than a stdio buffer

TEST(TraceLogChild, TracesManyEntries) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  for (int i = 0; i < kEntriesPerChild; ++i) EXPECT_TRUE(mv_Trace(kLongMessage));
}

// Processes that trace into the same hour's file at once: every entry
// arrives whole, on its own line.
TEST_F(TraceLogTest, EntriesOfSeveralProcessesNeverInterleave) {
  const PinnedLocalTime at(10, 30, 0);
  const std::string home = FreshDataHome();
  ASSERT_TRUE(mv_Trace(L"parent"));  // the file and its header exist first
  std::vector<fixtures::Child> children;
  for (int i = 0; i < 4; ++i) children.push_back(fixtures::StartTestInChild("TraceLogChild.TracesManyEntries"));
  for (const auto& child : children) EXPECT_EQ(fixtures::WaitForChild(child).exit_code, 0);
  const auto entries = TraceEntries(TraceFolder(home));
  ASSERT_EQ(entries.size(), 1u + 4 * kEntriesPerChild);
  for (size_t i = 1; i < entries.size(); ++i) {
    ASSERT_EQ(entries[i].program, L"leafpress_tests") << i;
    ASSERT_EQ(entries[i].message, kLongMessage) << i;
  }
}

// Log files ten days old or older, directly in the WC and DbgDump folders,
// go when a process that traced exits; read-only, newer and other files stay.
TEST_F(TraceLogTest, OldLogFilesGoWhenATracingProcessExits) {
  const std::string wc = TraceFolder(scratch_);
  const std::string dbg_dump = std::filesystem::path(wc).parent_path().string();
  const std::time_t now = std::time(nullptr);
  struct Row { std::string path; long age; bool read_only; bool stays; };
  const Row rows[] = {
      {wc + "/0101_10.txt", 11 * kDay, false, false},
      {wc + "/ten.txt", 10 * kDay + 60, false, false},
      {wc + "/nine.txt", 10 * kDay - 3600, false, true},
      {wc + "/locked.txt", 11 * kDay, true, true},
      {wc + "/old.log", 11 * kDay, false, true},
      {wc + "/deeper/old.txt", 11 * kDay, false, true},
      {dbg_dump + "/0101_09.txt", 11 * kDay, false, false},
      {dbg_dump + "/recent.txt", kDay, false, true},
  };
  for (const auto& row : rows) {
    std::filesystem::create_directories(scratch::FsPath(row.path).parent_path());
    std::ofstream(scratch::FsPath(row.path)) << "old entry";
    ASSERT_TRUE(scratch::SetFileTimes(row.path, now - row.age, now - row.age));
    if (row.read_only) scratch::SetOwnerWrite(row.path, false);
  }
  const auto child = fixtures::RunTestInChild("TraceLogChild.TracesOnceAndExits");
  EXPECT_EQ(child.exit_code, 0) << child.error_text;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(scratch::Exists(row.path), row.stays);
  }
  const auto entries = TraceEntries(wc);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const auto& e) { return e.message == L"from the child"; }));
}

// Another process holds the hour's file locked. The lock is tried ten
// times a second within the open's ten seconds: a holder that never lets go
// costs the entry after a hundred pauses (no longer), one that lets go
// meanwhile delays it only; either way the next entry is written.
#ifndef _WIN32  // there an open file shuts other writers out by itself
TEST_F(TraceLogTest, AHeldLogFileCostsTheEntryNoMoreThanTheOpenWait) {
  struct Row {
    size_t released_at;  // the pause during which the holder lets go; 0: never
    size_t pauses;
    bool written;
  };
  const PinnedLocalTime noon{12, 0, 0};  // one hour, one file
  for (const Row& row : {Row{0, 100, false}, Row{1, 1, true}, Row{37, 37, true}, Row{100, 100, true}}) {
    SCOPED_TRACE("released at pause " + std::to_string(row.released_at));
    const std::string data_home = FreshDataHome();
    ASSERT_TRUE(mv_Trace(L"before"));
    const std::string file =
        TraceFolder(data_home) + "/" + LocalText(std::time(nullptr), "%m%d_%H") + ".txt";
    int holder = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const auto let_go = [&holder] { close(std::exchange(holder, -1)); };
    {
      fixtures::CountedPauses pauses;
      if (row.released_at != 0) pauses.At(row.released_at, let_go);
      EXPECT_EQ(mv_Trace(L"held"), row.written);
      EXPECT_EQ(pauses.Take(), std::vector<uint32_t>(row.pauses, 100));
    }
    if (holder >= 0) let_go();
    EXPECT_TRUE(mv_Trace(L"after"));
    std::vector<std::wstring> messages;
    for (const auto& entry : TraceEntries(TraceFolder(data_home))) messages.push_back(entry.message);
    std::vector<std::wstring> expected{L"before", L"held", L"after"};
    if (!row.written) expected.erase(expected.begin() + 1);
    EXPECT_EQ(messages, expected);
  }
}
#endif  // _WIN32

// While a mute lives, its thread traces nothing; others' traces go on.
TEST_F(TraceLogTest, MutedTracesWriteNothing) {
  const std::string data_home = FreshDataHome();
  {
    const TraceMute mute;
    EXPECT_FALSE(mv_Trace(L"muted"));
    {
      const TraceMute again;
      EXPECT_FALSE(mv_Trace(L"muted twice"));
    }
    EXPECT_FALSE(mv_Trace(L"still muted"));
  }
  EXPECT_TRUE(mv_Trace(L"heard"));
  std::vector<std::wstring> messages;
  for (const auto& entry : TraceEntries(TraceFolder(data_home))) messages.push_back(entry.message);
  EXPECT_EQ(messages, std::vector<std::wstring>{L"heard"});
}

}  // namespace
}  // namespace leafpress
