#include "server/answers/index_store.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "env/work_folder.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "support/local_time.hpp"
#include "support/trace_files.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kPort = 51234;

std::string Dated() { return platform::NativePath(Get_Movik_tmp_date()); }

std::string PageName(int64_t number) { return utf8::Encode(Index_FileName(kPort, number)); }

int TracedStarting(const scratch::ScratchFolder& scratch, const std::wstring& start) {
  int count = 0;
  for (const auto& entry : fixtures::TraceEntries(scratch)) {
    if (entry.message.starts_with(start)) ++count;
  }
  return count;
}

// The names in the dated folder: pages and anything left beside them.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::shared_ptr<const std::string> PageBytes(int counter) {
  return std::make_shared<const std::string>("<html>page " + std::to_string(counter) + "</html>");
}

// The header's examples, each run by a row of the tests below:
//   51234, 1     => L"51234_0001.htm"
//   51234, 10000 => L"51234_10000.htm"
//   51234, L"51234_0007.htm"   => 7
//   51234, L"51234_10000.htm"  => 10000
//   51234, L"5123_0007.htm"    => -1
//   51234, L"51234_0007.html"  => -1
//   51234, L"51234_.htm"       => -1

TEST(IndexStore, FileNameCarriesPortAndNumber) {
  struct Row { uint16_t port; int64_t number; const wchar_t* name; };
  const Row rows[] = {
      {51234, 1, L"51234_0001.htm"},
      {51234, 9999, L"51234_9999.htm"},
      {51234, 10000, L"51234_10000.htm"},
      {50000, 123, L"50000_0123.htm"},
      {50000, 5000000000, L"50000_5000000000.htm"},  // past 32 bits: nothing is cut
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.name));
    EXPECT_EQ(Index_FileName(row.port, row.number), row.name);
  }
}

TEST(IndexStore, NumberOfAPageFileOfThePort) {
  struct Row { const wchar_t* name; int64_t number; };
  const Row rows[] = {
      {L"51234_0007.htm", 7},
      {L"51234_10000.htm", 10000},
      {L"51234_0.htm", 0},
      {L"51234_999999999999999.htm", 999999999999999},
      {L"51234_1000000000000000.htm", -1},  // 16 digits: no page of ours
      {L"5123_0007.htm", -1},
      {L"151234_0007.htm", -1},
      {L"51234_0007.html", -1},
      {L"51234_0007.htm.tmp", -1},
      {L".51234_0007.htm.1-1.tmp", -1},
      {L"51234_.htm", -1},
      {L"51234_7a.htm", -1},
      {L"51234_-7.htm", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.name));
    EXPECT_EQ(Index_NumberOf(kPort, row.name), row.number);
  }
}

// The bytes are written as they are; once tried, the store holds no
// reference to them, and when Store says so it held none on its return.
TEST(IndexStore, StoresTheBytesAndLetsThemGo) {
  scratch::ScratchFolder scratch;
  IndexStore store;
  const auto page = std::make_shared<const std::string>("<html>\xC3\xA9t\xC3\xA9</html>");
  if (store.Store(kPort, 1, page)) {
    EXPECT_EQ(page.use_count(), 1);
  }
  store.WaitUntilIdle();
  EXPECT_EQ(page.use_count(), 1);
  EXPECT_FALSE(store.Failing());
  EXPECT_EQ(scratch::Contents(Dated() + PageName(1)), *page);
  EXPECT_EQ(NamesIn(Dated()), std::set<std::string>{PageName(1)}) << "nothing left beside it";
}

// Root may write anywhere, so the work folder and its fallback are blocked
// by files standing where they would go.
void BlockWorkFolders(const scratch::ScratchFolder& scratch) {
  scratch.Write("tmp/Movik.tmp", "in the way");
  scratch.Write("home/.local/share/Temp/Temp/Movik.tmp", "in the way");
}

// While no page can be stored, each failed page is one line of the trace
// log, Store does not wait, each page is tried once without retries or
// pauses, and the first page stored ends the failure.
TEST(IndexStore, EachFailedStoreIsTracedAndStoringResumesByItself) {
  scratch::ScratchFolder scratch;
  fixtures::CountedPauses pauses;
  BlockWorkFolders(scratch);
  IndexStore store;
  store.Store(kPort, 1, PageBytes(1));
  store.WaitUntilIdle();
  EXPECT_TRUE(store.Failing());
  EXPECT_FALSE(store.Store(kPort, 2, PageBytes(2))) << "no wait while failing";
  EXPECT_FALSE(store.Store(kPort, 3, PageBytes(3)));
  store.WaitUntilIdle();
  EXPECT_TRUE(store.Failing());
  EXPECT_EQ(TracedStarting(scratch, L"Can't open wb  "), 3) << "one line per failed page";

  std::filesystem::remove(scratch.Path("tmp/Movik.tmp"));
  const auto page = PageBytes(4);
  EXPECT_FALSE(store.Store(kPort, 4, page));
  store.WaitUntilIdle();
  EXPECT_FALSE(store.Failing()) << "resumed";
  EXPECT_EQ(scratch::Contents(Dated() + PageName(4)), *page);
  EXPECT_EQ(page.use_count(), 1);
  EXPECT_EQ(TracedStarting(scratch, L"Can't open wb  "), 3);
  EXPECT_TRUE(pauses.Take().empty());
}

#ifndef _WIN32  // another process's lock on the log file: a POSIX file lock here
// ---- a store's thread held up ------------------------------------------------------

// A writer whose first page waits until the test lets it go, and which
// fails every tenth page: the store's thread is held while the pages pile up.
struct HeldWriter {
  static inline std::mutex mutex;
  static inline std::condition_variable released;
  static inline bool go = false;
  static inline std::atomic<int> calls{0};

  static PageStore Write(const std::wstring& path, const IndexPageBytes& page) {
    if (calls++ == 0) {
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [] { return go; });
    }
    if (page.Text().find("0</html>") != std::string::npos) return PageStore::kNotWritten;  // 10, 20...
    return Index_StoreOnce(path, page);
  }
  static void Reset() {
    go = false;
    calls = 0;
  }
  static void Release() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      go = true;
    }
    released.notify_all();
  }
};

// The store's thread is held on page 1, and another process holds the
// trace log: the pages pile up past what may wait. None is dropped: once
// kIndexStorePending wait, the request thread stores each next page itself,
// and never waits on the log file (a trace line would wait for it for ten
// seconds); its failures reach the log through the store's thread, one line
// each, once the log is free.
TEST(IndexStore, NoPageIsDroppedAndTheRequestThreadNeverTraces) {
  const fixtures::PinnedLocalTime noon{12, 0, 0};  // far from the next hour
  scratch::ScratchFolder scratch;
  const std::string log_folder = fixtures::TraceFolder(scratch);
  std::filesystem::create_directories(log_folder);
  const std::string hour_file =
      log_folder + "/" + fixtures::LocalText(std::time(nullptr), "%m%d_%H") + ".txt";
  const int holder = open(hour_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  HeldWriter::Reset();
  constexpr int kPages = static_cast<int>(kIndexStorePending) + 40;
  {
    IndexStore store(&HeldWriter::Write);
    auto slowest = 0ms;
    for (int counter = 1; counter <= kPages; ++counter) {
      const auto start = std::chrono::steady_clock::now();
      store.Store(kPort, counter, PageBytes(counter));
      slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start));
    }
    EXPECT_LT(slowest, 2s) << "a trace line written on the request thread waits for the log";
    close(holder);  // the log is free again
    HeldWriter::Release();
    store.WaitUntilIdle();
  }
  const std::set<std::string> names = NamesIn(Dated());
  int stored = 0;
  for (int counter = 1; counter <= kPages; ++counter) {
    SCOPED_TRACE(counter);
    if (counter % 10 == 0) {
      EXPECT_EQ(names.count(PageName(counter)), 0u);
    } else {
      ASSERT_EQ(names.count(PageName(counter)), 1u);
      EXPECT_EQ(scratch::Contents(Dated() + PageName(counter)), *PageBytes(counter));
      ++stored;
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(stored)) << "no other file is left";
  EXPECT_EQ(TracedStarting(scratch, L"Can't write  "), kPages / 10);
}
#endif  // _WIN32

// ---- whole or absent, never replacing, never through a link -------------------------

// A page that cannot be written whole leaves nothing (here: it is written
// into a folder that cannot take it, standing where its name is); a name
// that exists is left as it is.
TEST(IndexStore, StoreOnceIsWholeOrAbsentAndReplacesNothing) {
  scratch::ScratchFolder scratch;
  const std::string folder = scratch.MakeFolder("pages");
  scratch.Write("pages/51234_0001.htm", "an earlier run's page");
  scratch.MakeFolder("pages/51234_0002.htm");
  const std::wstring wide = scratch.Text("pages") + L"/";
  EXPECT_EQ(Index_StoreOnce(wide + L"51234_0001.htm", "new"), PageStore::kNameTaken);
  EXPECT_EQ(Index_StoreOnce(wide + L"51234_0002.htm", "new"), PageStore::kNameTaken);
  EXPECT_EQ(Index_StoreOnce(wide + L"missing/51234_0003.htm", "new"), PageStore::kNotOpened);
  EXPECT_EQ(Index_StoreOnce(wide + L"51234_0004.htm", "new"), PageStore::kStored);
  EXPECT_EQ(scratch::Contents(folder + "/51234_0001.htm"), "an earlier run's page");
  EXPECT_EQ(scratch::Contents(folder + "/51234_0004.htm"), "new");
  EXPECT_EQ(NamesIn(folder),
            (std::set<std::string>{"51234_0001.htm", "51234_0002.htm", "51234_0004.htm"}));
}

// A second run on the same day and port goes on after the first run's
// highest number; the pages of other ports and other names do not count.
TEST(IndexStore, ALaterRunNumbersAfterAnEarlierRun) {
  scratch::ScratchFolder scratch;
  const std::string dated = Dated();
  for (const char* name : {"51234_0001.htm", "51234_0002.htm", "51234_0007.htm", "50000_0099.htm",
                           "51234_0050.html", "notes.txt"}) {
    std::ofstream(dated + name, std::ios::binary) << "earlier " << name;
  }
  IndexStore store;
  for (int counter = 1; counter <= 2; ++counter) store.Store(kPort, counter, PageBytes(counter));
  store.WaitUntilIdle();
  EXPECT_EQ(scratch::Contents(dated + PageName(8)), *PageBytes(1));
  EXPECT_EQ(scratch::Contents(dated + PageName(9)), *PageBytes(2));
  EXPECT_EQ(scratch::Contents(dated + "51234_0001.htm"), "earlier 51234_0001.htm");
  EXPECT_EQ(scratch::Contents(dated + "51234_0007.htm"), "earlier 51234_0007.htm");
}

#ifndef _WIN32  // links there need a privilege the tests do not have
// Names taken after the run's first page (another process, a link another
// user put there) are skipped: the link is never followed, nothing it
// leads to changes, and the numbers go on after the name taken.
TEST(IndexStore, ANameTakenMeanwhileIsSkippedAndALinkNeverFollowed) {
  scratch::ScratchFolder scratch;
  const std::string victim = scratch.Write("victim.txt", "the user's own file");
  IndexStore store;
  store.Store(kPort, 1, PageBytes(1));
  store.WaitUntilIdle();
  const std::string dated = Dated();
  ASSERT_EQ(symlink(victim.c_str(), (dated + PageName(2)).c_str()), 0);
  ASSERT_EQ(symlink((dated + "nowhere").c_str(), (dated + PageName(3)).c_str()), 0);  // dangling
  store.Store(kPort, 2, PageBytes(2));
  store.Store(kPort, 3, PageBytes(3));
  store.WaitUntilIdle();
  EXPECT_FALSE(store.Failing());
  EXPECT_EQ(scratch::Contents(victim), "the user's own file");
  EXPECT_FALSE(std::filesystem::exists(dated + "nowhere"));
  EXPECT_TRUE(std::filesystem::is_symlink(dated + PageName(2)));
  EXPECT_EQ(scratch::Contents(dated + PageName(4)), *PageBytes(2));
  EXPECT_EQ(scratch::Contents(dated + PageName(5)), *PageBytes(3));
}

// A link put where the run's first page goes, before the run: counted
// among the earlier pages, passed over, never written through.
TEST(IndexStore, ALinkAtTheFirstNameIsNeverWrittenThrough) {
  scratch::ScratchFolder scratch;
  const std::string victim = scratch.Write("victim.txt", "the user's own file");
  const std::string dated = Dated();
  ASSERT_EQ(symlink(victim.c_str(), (dated + PageName(1)).c_str()), 0);
  IndexStore store;
  store.Store(kPort, 1, PageBytes(1));
  store.WaitUntilIdle();
  EXPECT_EQ(scratch::Contents(victim), "the user's own file");
  EXPECT_EQ(scratch::Contents(dated + PageName(2)), *PageBytes(1));
}
#endif  // _WIN32

}  // namespace
}  // namespace leafpress
