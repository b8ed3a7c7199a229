/*
 * Tests the folder watcher by recording each callback in a mutex-guarded set and making the test
 * thread wait on a condition variable until an expected entry appears or a timeout passes. Each
 * report is stored as "folder|name", plus "folder|name|whole" when the callback's flag is set. The
 * fixture writes site/a.htm and site/sub before any folder is watched, so only the tests' own
 * changes can be reported. Tests clear the set between steps so a later wait cannot be satisfied
 * by an earlier event, and negative checks wait a short fixed time and expect nothing.
 */
#include "platform/folder_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/scratch_folder.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;

// Names the watcher reported, for the test's thread to wait on.
class Reports {
 public:
  // A finished file is also noted as "name|whole".
  void Add(const std::wstring& folder, const std::wstring& name, bool whole) {
    std::lock_guard lock(mutex_);
    // The key joins the UTF-8 folder and name with "|", the same string Saw and Has build, so a
    // write to a.htm in site is stored as "<site>|a.htm".
    names_.insert(utf8::Encode(folder) + "|" + utf8::Encode(name));
    if (whole) names_.insert(utf8::Encode(folder) + "|" + utf8::Encode(name) + "|whole");
    // Waking every waiter makes each pending Saw or SawAnything recheck its own predicate against
    // the new set.
    changed_.notify_all();
  }
  // True once (folder, name) was reported, within two seconds.
  bool Saw(const std::wstring& folder, const std::string& name) {
    std::unique_lock lock(mutex_);
    const std::string wanted = utf8::Encode(folder) + "|" + name;
    // The predicate is checked before waiting and after every wakeup, so an entry already present
    // returns at once; on timeout the result is the predicate's last value.
    return changed_.wait_for(lock, 2s, [&] { return names_.contains(wanted); });
  }
  bool Has(const std::wstring& folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Has never waits; it checks a key at this moment, after a Saw has already waited for the
    // event that would carry it.
    return names_.contains(utf8::Encode(folder) + "|" + name);
  }
  bool SawAnything(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Any entry at all counts, so this is only meaningful on a set just cleared or never filled.
    return changed_.wait_for(lock, wait, [&] { return !names_.empty(); });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> names_;
};

class FolderWatchTest : public ::testing::Test {
 protected:
  FolderWatchTest() {
    scratch_.Write("site/a.htm", "a");
    scratch_.MakeFolder("site/sub");
    // The callback only touches reports_, whose mutex makes it usable from whichever thread the
    // watcher calls it on.
    watch_ = platform::FolderWatch::Make(
        [this](const std::wstring& folder, const std::wstring& name, bool whole) {
          reports_.Add(folder, name, whole);
        });
  }

  scratch::ScratchFolder scratch_;
  Reports reports_;
  // Members are destroyed in reverse order, so the watcher goes before reports_, which its
  // callback writes into, and before the scratch folder it watches.
  std::unique_ptr<platform::FolderWatch> watch_;
};

TEST_F(FolderWatchTest, ReportsWritesNamesMadeRemovedAndRenamedOver) {
  ASSERT_NE(watch_, nullptr);
  const std::wstring folder = scratch_.Text("site");
  ASSERT_EQ(watch_->Watch(folder), 0);
  EXPECT_EQ(watch_->Watch(folder), 0);  // twice is one watch

  scratch_.Write("site/a.htm", "written");
  EXPECT_TRUE(reports_.Saw(folder, "a.htm"));
  // Clearing between steps keeps the next Saw from being met by an entry left from this write.
  reports_.Clear();

  scratch_.Write("site/new.htm", "made");
  EXPECT_TRUE(reports_.Saw(folder, "new.htm"));
  reports_.Clear();

  // An editor's save: a temporary file renamed over the old one.
  scratch_.Write("site/.a.htm.swp", "saved");
  std::filesystem::rename(scratch::FsPath(scratch_.Path("site/.a.htm.swp")),
                          scratch::FsPath(scratch_.Path("site/a.htm")));
  // Renaming over an existing name must come with the whole flag set, not just as a plain change
  // to a.htm.
  EXPECT_TRUE(reports_.Saw(folder, "a.htm|whole"));
  reports_.Clear();

  std::filesystem::remove(scratch::FsPath(scratch_.Path("site/new.htm")));
  EXPECT_TRUE(reports_.Saw(folder, "new.htm"));
  // A removal is reported by name but never as whole.
  EXPECT_FALSE(reports_.Has(folder, "new.htm|whole"));
}

TEST_F(FolderWatchTest, SubFoldersAreNotWatchedWithTheirFolder) {
  ASSERT_NE(watch_, nullptr);
  ASSERT_EQ(watch_->Watch(scratch_.Text("site")), 0);
  scratch_.Write("site/sub/deep.htm", "deep");
  // A file written inside site/sub must give no report at all, not even one for sub itself.
  EXPECT_FALSE(reports_.SawAnything(300ms));
}

TEST_F(FolderWatchTest, AMissingFolderIsRefused) {
  ASSERT_NE(watch_, nullptr);
  // Any nonzero result counts as a refusal.
  EXPECT_NE(watch_->Watch(scratch_.Text("site/missing")), 0);
}

#ifndef _WIN32  // there a watched folder cannot be removed or renamed while watched
// A folder removed or renamed reports itself gone (an empty name) once,
// and nothing after: a rename does not carry the watch to the new name.
TEST_F(FolderWatchTest, AFolderThatGoesAwayIsReportedGone) {
  ASSERT_NE(watch_, nullptr);
  struct Row {
    const char* name;
    std::function<void(scratch::ScratchFolder&)> away;
  };
  const Row rows[] = {
      {"removed", [](scratch::ScratchFolder& scratch) {
         std::filesystem::remove_all(scratch::FsPath(scratch.Path("site/sub")));
       }},
      {"renamed", [](scratch::ScratchFolder& scratch) {
         std::filesystem::rename(scratch::FsPath(scratch.Path("site/sub")),
                                 scratch::FsPath(scratch.Path("site/moved")));
         // Writing into the moved folder checks that the watch did not follow it to its new name.
         scratch.Write("site/moved/late.htm", "late");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scratch_.Write("site/sub/a.htm", "a");
    const std::wstring folder = scratch_.Text("site/sub");
    ASSERT_EQ(watch_->Watch(folder), 0);
    row.away(scratch_);
    // The folder's own disappearance is reported with an empty name.
    EXPECT_TRUE(reports_.Saw(folder, ""));
    reports_.Clear();
    // After clearing, silence for 200 ms shows the gone report came once and that late.htm was not
    // reported.
    EXPECT_FALSE(reports_.SawAnything(200ms));
    // remove_all on a path that does not exist removes nothing, so this cleanup also runs on the
    // "removed" row.
    std::filesystem::remove_all(scratch::FsPath(scratch_.Path("site/moved")));
  }
}
#endif

TEST_F(FolderWatchTest, AFolderLetGoReportsNothing) {
  ASSERT_NE(watch_, nullptr);
  const std::wstring folder = scratch_.Text("site");
  ASSERT_EQ(watch_->Watch(folder), 0);
  watch_->Unwatch(folder);
  watch_->Unwatch(folder);  // twice is harmless
  scratch_.Write("site/a.htm", "written");
  // With the folder let go, this write must not reach the callback.
  EXPECT_FALSE(reports_.SawAnything(200ms));
  ASSERT_EQ(watch_->Watch(folder), 0);  // and it can be watched again
  scratch_.Write("site/a.htm", "again");
  EXPECT_TRUE(reports_.Saw(folder, "a.htm"));
}

TEST(FolderWatch, LocalFileSystemsReport) {
  scratch::ScratchFolder scratch;
  scratch.MakeFolder("site");
  // A scratch folder on the local disk is expected to be one the watcher can deliver reports for.
  EXPECT_TRUE(platform::FolderWatch::Delivers(scratch.Text("site")));
}

}  // namespace
}  // namespace leafpress
