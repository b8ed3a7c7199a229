#pragma once
// Where the server stores its index pages: in the dated work folder, by a
// thread of its own, so that the one request thread never waits on a store
// that keeps failing or on a trace log that another process holds.
//
// A page file is whole or absent, and never replaces anything: the page is
// written under a temporary name made new beside it (never an existing
// file, never through a link), and only once it is whole is it renamed to
// its own name, by a rename that refuses a name that exists. A page that
// cannot be written leaves nothing behind.
//
// Numbers: page N of a run is stored as number N + base, where the base is
// the highest number the port already has in the dated folder, read once
// when the first page is stored: a run never overwrites an earlier run's
// pages. A name taken all the same (a run that began before midnight, a
// name put there meanwhile) is skipped: the folder is read again and the
// numbers go on after its highest.
//
// A page handed over is stored with one attempt, no retries. While storing
// works and nothing else is being stored, the request thread waits for it
// (at most kIndexStoreWait), so a page is stored before it is answered.
// Each failed store is one line of the trace log, written by the store's
// thread; after a failure, storing is "failing": pages are answered at once,
// each is still tried, and the first one stored ends the failure.
// At most kIndexStorePending pages wait. When that many do, the request
// thread stores the next page itself (one attempt, as the store's thread
// would, tracing nothing itself: its trace lines are handed to the store's
// thread), so memory stays bounded and no page is dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_send.hpp"
#include "server/answers/index_page_bytes.hpp"

namespace leafpress {

inline constexpr std::chrono::milliseconds kIndexStoreWait{50};
inline constexpr std::size_t kIndexStorePending = 64;
// Trace lines of the request thread's own stores waiting for the store's
// thread at most; past it they are counted, and the count is traced.
inline constexpr std::size_t kIndexStorePendingTraces = 4096;

// The file name of the index page numbered `number` on `port`: the port,
// "_", the number in at least four digits, ".htm".
//   51234, 1     => L"51234_0001.htm"
//   51234, 10000 => L"51234_10000.htm"
std::wstring Index_FileName(uint16_t port, int64_t number);

// How one attempt to store a page ended.
enum class PageStore {
  kStored,
  kNotOpened,   // no new file could be made in the folder
  kNotWritten,  // it took fewer bytes than given, or could not be closed or renamed
  kNameTaken,   // something has the page's name already: left as it is
};

// One attempt: the page (its head, then its body) written to a new file
// beside `path` and renamed to `path` unless something has that name.
// Nothing traced; after a failure nothing is left of the attempt.
PageStore Index_StoreOnce(const std::wstring& path, const IndexPageBytes& page);
// The same for a page in one text.
PageStore Index_StoreOnce(const std::wstring& path, const std::string& bytes);

// The number of a page file of `port` (Index_FileName), or -1 for any other
// name (numbers of more than 15 digits included).
//   51234, L"51234_0007.htm"   => 7
//   51234, L"51234_10000.htm"  => 10000
//   51234, L"5123_0007.htm"    => -1
//   51234, L"51234_0007.html"  => -1
//   51234, L"51234_.htm"       => -1
int64_t Index_NumberOf(uint16_t port, std::wstring_view name);

// The highest number of a page file of `port` in the folder; 0 when it has
// none or cannot be read.
int64_t Index_HighestNumber(uint16_t port, const std::wstring& folder);

class IndexStore {
 public:
  // How a page is written: Index_StoreOnce, unless a test puts its own.
  using Writer = PageStore (*)(const std::wstring& path, const IndexPageBytes& page);

  explicit IndexStore(Writer writer = &Index_StoreOnce) : writer_(writer) {}
  ~IndexStore();  // the pages and trace lines still waiting are done, then the thread ends
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;

  // Hands over page `counter` of the run on `port` to be stored in the
  // dated work folder; the store keeps the page's pieces only until it has
  // tried them. True when it has tried and let go of them before this
  // returns; false when they are still waiting or being written. When
  // `stored` is given and the page was stored before this returns, it is
  // the stored file, opened for reading once written (else left closed).
  bool Store(uint16_t port, int32_t counter, IndexPageBytes page,
             platform::FileHandle* stored = nullptr);
  // The same for a page in one text.
  bool Store(uint16_t port, int32_t counter, std::shared_ptr<const std::string> bytes,
             platform::FileHandle* stored = nullptr);

  // True while the last store failed and none has worked since.
  bool Failing() const;

  // Waits until every page handed over has been tried and every trace line
  // written (for tests).
  void WaitUntilIdle() const;

 private:
  struct Page {
    uint16_t port = 0;
    int32_t counter = 0;
    IndexPageBytes bytes;
    uint64_t number = 0;            // in the order handed over
    bool open_when_stored = false;  // its caller waits and wants the stored file
  };
  struct Outcome {
    bool stored = false;
    platform::FileHandle opened;
    std::vector<std::vector<char>> trace_lines;
  };
  using TraceLine = std::vector<char>;

  // One page, on whichever thread: what it traces is kept in the outcome.
  Outcome StorePage(const Page& page);
  // Stores on the request thread, when too many pages wait.
  bool StoreHere(Page page, platform::FileHandle* stored);
  // The base of the run's numbers in `folder`; with `taken`, first raised
  // so that the page numbered `counter` goes after the folder's highest.
  int64_t NumberBase(uint16_t port, const std::wstring& folder, int32_t counter, bool taken);
  void KeepTraceLines(std::vector<TraceLine> lines);  // with mutex_ held
  void WriteTraceLines(std::unique_lock<std::mutex>& lock);
  void Run();

  const Writer writer_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Page> waiting_;
  std::deque<TraceLine> trace_lines_;  // to be written by the store's thread
  uint64_t trace_lines_dropped_ = 0;
  uint64_t handed_ = 0;  // pages handed over so far
  uint64_t tried_ = 0;   // the number of the last page the store's thread tried
  platform::FileHandle stored_file_;  // of the page numbered so, when it asked for it
  uint64_t stored_file_number_ = 0;
  bool busy_ = false;
  bool failing_ = false;
  bool stopping_ = false;

  std::mutex numbering_;  // the base, shared by both threads that store
  bool numbered_ = false;
  uint16_t numbered_port_ = 0;
  int64_t base_ = 0;

  std::thread thread_;  // started with the first page
};

}  // namespace leafpress
