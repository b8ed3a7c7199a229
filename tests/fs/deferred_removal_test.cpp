/*
 * Tests file copying, deferred removal and age-based cleanup against a fresh scratch folder per
 * test. File_Copy is checked for how it makes the target's folder chain, for its overwrite flag
 * and for the cases where it must fail without leaving anything behind. DelFF_E is used in scopes:
 * paths and moves queued with Add and AddMove take effect only when the object is destroyed,
 * unless Copy or Remove ran them earlier, and then they are not run again. Remove_File_later turns
 * a model path into a title-star-extension pattern and queues matching files older than a number
 * of days. Those files go at normal process exit, which is checked in a child process.
 */
#include "fs/deferred_removal.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

using scratch::Contents;
using scratch::Exists;
using scratch::SetOwnerWrite;

// Ten days in seconds: 10 * 86400 = 864000, the age boundary used by the threshold rows.
constexpr int64_t kTenDays = 10 * 86400;

// Gives both times that SetFileTimes takes the same value, so only the age the tests choose is
// seen.
void SetModifyTime(const std::string& path, int64_t time) {
  scratch::SetFileTimes(path, time, time);
}

// Each test gets its own scratch folder; W hands the code under test paths written with
// backslashes, while folder_.Path gives the form the checks read back.
class DeferredRemovalTest : public ::testing::Test {
 protected:
  // The path as the system writes it, with backslashes.
  std::wstring W(const std::string& below) const {
    std::wstring text = folder_.Text(below);
    // Every slash in the whole text becomes a backslash, the scratch folder's own part included,
    // not only the part given in below.
    for (auto& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  }
  scratch::ScratchFolder folder_;
};

// ---- File_Copy ------------------------------------------------------------------

TEST_F(DeferredRemovalTest, CopyMakesTheTargetFolderChain) {
  folder_.Write("src.txt", "content");
  // The last argument true forbids overwriting; the missing folders a, b and c are made before the
  // copy, and the source is left as it was.
  EXPECT_TRUE(File_Copy(W("src.txt").c_str(), W("a/b/c/dst.txt").c_str(), true));
  EXPECT_EQ(Contents(folder_.Path("a/b/c/dst.txt")), "content");
  EXPECT_EQ(Contents(folder_.Path("src.txt")), "content");
}

TEST_F(DeferredRemovalTest, CopyOverwritesOnlyWhenAllowed) {
  folder_.Write("src.txt", "new");
  folder_.Write("dst.txt", "old");
  // With overwriting forbidden, an existing target makes the copy fail and keeps the old contents;
  // with false the same call replaces them.
  EXPECT_FALSE(File_Copy(W("src.txt").c_str(), W("dst.txt").c_str(), true));
  EXPECT_EQ(Contents(folder_.Path("dst.txt")), "old");
  EXPECT_TRUE(File_Copy(W("src.txt").c_str(), W("dst.txt").c_str(), false));
  EXPECT_EQ(Contents(folder_.Path("dst.txt")), "new");
}

TEST_F(DeferredRemovalTest, CopyFailures) {
  folder_.Write("src.txt", "new");
  folder_.Write("file", "x");
  SetOwnerWrite(folder_.Write("locked.txt", "old"), false);
  struct Row { const char* why; std::wstring from; std::wstring to; };
  // Every row must fail even with overwriting allowed, and the checks after the loop show that a
  // failure makes no folders on the way.
  const Row rows[] = {
      {"missing source", W("missing"), W("made/x")},
      {"folder in the way of the target's folder", W("src.txt"), W("file/sub/x")},
      {"read-only target", W("src.txt"), W("locked.txt")},
      {"network target", W("src.txt"), L"\\" + W("net/x")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_FALSE(File_Copy(row.from.c_str(), row.to.c_str(), false));
  }
  EXPECT_FALSE(Exists(folder_.Path("made")));
  EXPECT_FALSE(Exists(folder_.Path("net")));
  EXPECT_EQ(Contents(folder_.Path("locked.txt")), "old");
}

// ---- DelFF_E --------------------------------------------------------------------

TEST_F(DeferredRemovalTest, RemovalsAndAMoveAllHappenAtTheEnd) {
  folder_.Write("a", "1");
  folder_.Write("b", "2");
  folder_.Write("s", "3");
  {
    // Nothing happens while the object lives: the three files still exist until the closing brace,
    // when the copy for the move and then all removals run.
    DelFF_E later;
    //   Add(a); Add(b); AddMove(s, d)  => removals (a, b, s), destinations ("", "", d)
    EXPECT_TRUE(later.Add(W("a")));
    EXPECT_TRUE(later.Add(W("b")));
    // A move queues its source for removal like Add and records its destination; at the end the
    // source is copied there before it is removed.
    EXPECT_TRUE(later.AddMove(W("s").c_str(), W("d").c_str()));
  }
  EXPECT_FALSE(Exists(folder_.Path("a")));
  EXPECT_FALSE(Exists(folder_.Path("b")));
  EXPECT_FALSE(Exists(folder_.Path("s")));
  EXPECT_EQ(scratch::Contents(folder_.Path("d")), "3");
}

TEST_F(DeferredRemovalTest, ContentsGoBeforeTheirFolder) {
  folder_.Write("d/f.txt", "x");
  folder_.MakeFolder("d/sub");
  {
    DelFF_E later;
    // (C:\d\, C:\d\f.txt, C:\d\sub) => removes C:\d\sub, C:\d\f.txt, then C:\d
    later.Add(W("d") + L"\\");
    later.Add(W("d/f.txt"));
    later.Add(W("d/sub"));
    EXPECT_TRUE(Exists(folder_.Path("d/f.txt")));  // nothing happens before the end
  }
  EXPECT_FALSE(Exists(folder_.Path("d")));
}

TEST_F(DeferredRemovalTest, AFolderThatStillHoldsSomethingStays) {
  folder_.Write("d/keep.txt", "x");
  folder_.Write("d/inner/go.txt", "x");
  folder_.Write("d/inner/stay.txt", "x");
  {
    DelFF_E later;
    // Add also takes a whole list; Remove is called here before destruction, and the destructor
    // does not run it a second time.
    later.Add(StringList{W("d"), W("d/inner"), W("d/inner/go.txt"), W("d/keep.txt")});
    later.Remove();
  }
  // go.txt and keep.txt go, but d/inner still holds stay.txt, so inner stays, and d stays because
  // it holds inner; a failed folder removal is passed over quietly.
  EXPECT_FALSE(Exists(folder_.Path("d/inner/go.txt")));
  EXPECT_FALSE(Exists(folder_.Path("d/keep.txt")));
  EXPECT_TRUE(Exists(folder_.Path("d/inner/stay.txt")));
  EXPECT_TRUE(Exists(folder_.Path("d/inner")));
  EXPECT_TRUE(Exists(folder_.Path("d")));
}

TEST_F(DeferredRemovalTest, DuplicatesAndMissingPathsArePassedOver) {
  folder_.Write("f.txt", "x");
  folder_.MakeFolder("dir");
  {
    // Add returns true for every entry here: the same file twice, the same folder with and without
    // a final backslash, a missing path, an empty text and a null pointer.
    DelFF_E later;
    EXPECT_TRUE(later.Add(W("f.txt")));
    EXPECT_TRUE(later.Add(std::wstring(W("f.txt"))));
    EXPECT_TRUE(later.Add(W("dir") + L"\\"));
    EXPECT_TRUE(later.Add(W("dir")));
    EXPECT_TRUE(later.Add(W("missing")));
    EXPECT_TRUE(later.Add(L""));
    EXPECT_TRUE(later.Add(static_cast<const wchar_t*>(nullptr)));
  }
  EXPECT_FALSE(Exists(folder_.Path("f.txt")));
  EXPECT_FALSE(Exists(folder_.Path("dir")));
}

// The read-only file cannot be removed, so d is not empty when its turn comes and is kept.
TEST_F(DeferredRemovalTest, ReadOnlyFilesStayAndKeepTheirFolder) {
  const auto locked = folder_.Write("d/locked.txt", "keep");
  SetOwnerWrite(locked, false);
  {
    DelFF_E later;
    later.Add(W("d/locked.txt"));
    later.Add(W("d"));
  }
  EXPECT_EQ(Contents(locked), "keep");
  EXPECT_TRUE(Exists(folder_.Path("d")));
}

TEST_F(DeferredRemovalTest, MovesCopyThenRemoveTheSource) {
  folder_.Write("a.txt", "a");
  folder_.Write("b.txt", "b");
  folder_.Write("s.txt", "moved");
  folder_.Write("over/d.txt", "old");
  folder_.Write("s2.txt", "moved too");
  {
    // One move makes the missing chain new/chain below its target; the other overwrites an
    // existing target.
    DelFF_E later;
    EXPECT_TRUE(later.Add(W("a.txt")));
    EXPECT_TRUE(later.Add(W("b.txt")));
    EXPECT_TRUE(later.AddMove(W("s.txt").c_str(), W("new/chain/d.txt").c_str()));
    EXPECT_TRUE(later.AddMove(W("s2.txt").c_str(), W("over/d.txt").c_str()));
  }
  EXPECT_FALSE(Exists(folder_.Path("a.txt")));
  EXPECT_FALSE(Exists(folder_.Path("b.txt")));
  EXPECT_FALSE(Exists(folder_.Path("s.txt")));
  EXPECT_FALSE(Exists(folder_.Path("s2.txt")));
  EXPECT_EQ(Contents(folder_.Path("new/chain/d.txt")), "moved");
  EXPECT_EQ(Contents(folder_.Path("over/d.txt")), "moved too");
  // Only moves copy: the plain removals left no copies behind.
  EXPECT_FALSE(Exists(folder_.Path("new/chain/a.txt")));
}

TEST_F(DeferredRemovalTest, AFailedCopyKeepsItsSource) {
  folder_.Write("s.txt", "source");
  SetOwnerWrite(folder_.Write("locked.txt", "old"), false);
  folder_.Write("s2.txt", "source two");
  folder_.Write("file", "x");
  {
    // Both copies fail, one because the target is read-only and one because a file stands where
    // the target's folder would be, so neither source is removed.
    DelFF_E later;
    later.AddMove(W("s.txt").c_str(), W("locked.txt").c_str());
    later.AddMove(W("s2.txt").c_str(), W("file/sub/d.txt").c_str());
  }
  EXPECT_EQ(Contents(folder_.Path("s.txt")), "source");
  EXPECT_EQ(Contents(folder_.Path("locked.txt")), "old");
  EXPECT_EQ(Contents(folder_.Path("s2.txt")), "source two");
}

// Copying a file onto itself would empty it before the source is removed.
TEST_F(DeferredRemovalTest, AMoveOntoItselfKeepsTheFile) {
  folder_.Write("self.txt", "keep me");
  {
    DelFF_E later;
    // The destination uses the scratch folder's own separators while the source uses backslashes,
    // so the two texts differ but name one file.
    later.AddMove(W("self.txt").c_str(), folder_.Text("self.txt").c_str());
  }
  EXPECT_EQ(Contents(folder_.Path("self.txt")), "keep me");
}

TEST_F(DeferredRemovalTest, AMoveOfAMissingSourceCopiesNothing) {
  {
    DelFF_E later;
    // With no source, nothing is copied and the destination's folder dst is never made.
    later.AddMove(W("missing.txt").c_str(), W("dst/d.txt").c_str());
  }
  EXPECT_FALSE(Exists(folder_.Path("dst")));
}

// Copy and Remove done early return true; the files made again afterwards survive the destructor,
// which shows it repeats neither step.
TEST_F(DeferredRemovalTest, WorkDoneEarlyIsNotRepeated) {
  folder_.Write("f.txt", "x");
  folder_.Write("s.txt", "s");
  {
    DelFF_E later;
    later.Add(W("f.txt"));
    later.AddMove(W("s.txt").c_str(), W("d.txt").c_str());
    EXPECT_TRUE(later.Copy());
    EXPECT_EQ(Contents(folder_.Path("d.txt")), "s");
    EXPECT_TRUE(later.Remove());
    EXPECT_FALSE(Exists(folder_.Path("f.txt")));
    EXPECT_FALSE(Exists(folder_.Path("s.txt")));
    folder_.Write("f.txt", "made again");
    folder_.Write("s.txt", "made again");
  }
  EXPECT_EQ(Contents(folder_.Path("f.txt")), "made again");
  EXPECT_EQ(Contents(folder_.Path("s.txt")), "made again");
  EXPECT_EQ(Contents(folder_.Path("d.txt")), "s");
}

// ---- Remove_File_later ----------------------------------------------------------------

// Runs the call with the file's age set just before it, again if the clock's
// second turned meanwhile, so the age the call sees is exactly the one meant.
bool QueueWithAge(const std::string& path, int64_t age, const std::wstring& model, int32_t days) {
  for (;;) {
    const int64_t now = std::time(nullptr);
    SetModifyTime(path, now - age);
    const bool nothing_queued = Remove_File_later(model.c_str(), days);
    // If the clock still reads the same second, the age set above is the one the call saw; the
    // result is true when nothing was queued.
    if (std::time(nullptr) == now) return nothing_queued;
  }
}

// Files aged exactly ten days or more are queued: 864000 seconds is queued, 863999 is not, and a
// file dated an hour ahead never is. The model folder/.txt becomes the pattern *.txt, and the
// helper's result is the inverse of queued.
TEST_F(DeferredRemovalTest, TenDayThresholdToTheSecond) {
  struct Row { const char* folder; int64_t age; bool queued; };
  const Row rows[] = {
      {"older", kTenDays + 1, true},
      {"exact", kTenDays, true},
      {"younger", kTenDays - 1, false},
      {"nine_days_23_hours", kTenDays - 3600, false},
      {"future", -3600, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    const std::string folder = row.folder;
    const auto path = folder_.Write(folder + "/0101_00.txt", "log");
    EXPECT_EQ(QueueWithAge(path, row.age, W(folder + "/.txt"), 10), !row.queued);
  }
}

// With zero days, a file modified this very second is queued (false), while one dated a second
// ahead is not (true).
TEST_F(DeferredRemovalTest, ZeroDaysQueuesAllButFutureFiles) {
  const auto path = folder_.Write("now/a.txt", "x");
  EXPECT_FALSE(QueueWithAge(path, 0, W("now/.txt"), 0));
  EXPECT_TRUE(QueueWithAge(path, -1, W("now/.txt"), 0));
}

// Each old file here is passed over: a wrong extension, a file in a subfolder, a folder whose name
// matches, and a read-only file; a missing folder also queues nothing.
TEST_F(DeferredRemovalTest, NothingMatchingMeansNothingQueued) {
  SetModifyTime(folder_.Write("logs/old.log", "x"), 0);
  SetModifyTime(folder_.Write("logs/sub/old.txt", "x"), 0);
  folder_.MakeFolder("logs/folder.txt");
  SetModifyTime(folder_.Path("logs/folder.txt"), 0);
  const auto locked = folder_.Write("logs/locked.txt", "x");
  SetModifyTime(locked, 0);
  SetOwnerWrite(locked, false);
  EXPECT_TRUE(Remove_File_later(W("logs/.txt").c_str(), 10));
  EXPECT_TRUE(Remove_File_later(W("missing/.txt").c_str(), 10));
}

// The title log gives log*.txt, so other.txt is not queued; log_0101.txt is, and the call returns
// false.
TEST_F(DeferredRemovalTest, TheTemplateGivesTitleStarDotExtension) {
  SetModifyTime(folder_.Write("t1/other.txt", "x"), 0);
  // L"/logs/.txt" => pattern "*.txt"      L"/logs/log.txt" => pattern "log*.txt"
  EXPECT_TRUE(Remove_File_later(W("t1/log.txt").c_str(), 10));  // log*.txt
  SetModifyTime(folder_.Write("t2/log_0101.txt", "x"), 0);
  EXPECT_FALSE(Remove_File_later(W("t2/log.txt").c_str(), 10));
}

// The queued files go when the process ends normally; run that in a child.
TEST_F(DeferredRemovalTest, QueuedFilesGoAtProcessExit) {
  // B.TXT is expected to go as well, so the extension is matched without regard to case.
  const std::string old_age_names[] = {"a.txt", "B.TXT", "0101_00.txt"};
  for (const auto& name : old_age_names) SetModifyTime(folder_.Write("logs/" + name, "x"), 0);
  SetModifyTime(folder_.Write("logs/old.log", "x"), 0);
  SetModifyTime(folder_.Write("logs/sub/old.txt", "x"), 0);
  folder_.Write("logs/young.txt", "x");
  const auto locked = folder_.Write("logs/locked.txt", "x");
  SetModifyTime(locked, 0);
  SetOwnerWrite(locked, false);

  // The fast style runs the child from this point, so it sees this test's scratch folder; the old
  // style is restored afterwards.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this test's folder
  const std::wstring model = W("logs/.txt");
  // std::exit ends the child normally, the point at which queued files are removed; a.txt still
  // existing just before shows that queueing removes nothing by itself, and queueing twice must
  // not make the exit fail.
  EXPECT_EXIT(
      {
        const bool queued_none = Remove_File_later(model.c_str(), 10);
        const bool again_none = Remove_File_later(model.c_str(), 10);  // queued twice: gone once
        std::exit(!queued_none && !again_none && Exists(folder_.Path("logs/a.txt")) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);

  // In the parent, after the child has ended, only the old matching files are gone; the wrong
  // extension, the subfolder, the young file and the read-only file remain.
  for (const auto& name : old_age_names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(folder_.Path("logs/" + name)));
  }
  EXPECT_TRUE(Exists(folder_.Path("logs/old.log")));
  EXPECT_TRUE(Exists(folder_.Path("logs/sub/old.txt")));
  EXPECT_TRUE(Exists(folder_.Path("logs/young.txt")));
  EXPECT_TRUE(Exists(locked));
}

}  // namespace
}  // namespace leafpress
