#pragma once
// Where the server stores its index pages: in the dated work folder, by a
// thread of its own, so that the one request thread never waits on a store
// that keeps failing or on a trace log that another process holds.
//
// A page handed over is stored with one attempt, no retries. While storing
// works and nothing else is being stored, the request thread waits for it
// (at most kIndexStoreWait), so a page is stored before it is answered. A
// failed store is traced, and from then on storing is "failing": pages are
// answered at once, each next page is still tried once, quietly (nothing
// traced), and the first one stored ends the failure. So a failure is
// traced once however many pages it costs, and storing resumes by itself.
// At most kIndexStorePending pages wait; past that the oldest waiting page
// is not stored.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_send.hpp"

namespace leafpress {

inline constexpr std::chrono::milliseconds kIndexStoreWait{50};
inline constexpr std::size_t kIndexStorePending = 64;

// How one attempt to store a page ended.
enum class PageStore { kStored, kNotOpened, kNotWritten };

// One attempt: the bytes written to `path` (created or replaced), nothing
// traced. kNotWritten when the file took fewer bytes than given or could
// not be closed (a full disk).
PageStore Index_StoreOnce(const std::wstring& path, const std::string& bytes);

class IndexStore {
 public:
  IndexStore() = default;
  ~IndexStore();  // the pages still waiting are tried, then the thread ends
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;

  // Hands over a page to be stored as `name` in the dated work folder; the
  // store keeps `bytes` only until it has tried them. True when it has
  // tried and let go of them before this returns (the caller's is then the
  // only reference); false when they are still waiting or being written.
  // When `stored` is given and the page was stored before this returns, it
  // is the stored file, opened for reading once written (else left closed).
  bool Store(std::wstring name, std::shared_ptr<const std::string> bytes,
             platform::FileHandle* stored = nullptr);

  // True while the last store failed and none has worked since.
  bool Failing() const;

  // Waits until every page handed over has been tried (for tests).
  void WaitUntilIdle() const;

 private:
  struct Page {
    std::wstring name;
    std::shared_ptr<const std::string> bytes;
    uint64_t number = 0;
    bool open_when_stored = false;  // its caller waits and wants the stored file
  };
  void Run();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Page> waiting_;
  uint64_t handed_ = 0;  // pages handed over so far
  uint64_t tried_ = 0;   // the number of the last page tried
  platform::FileHandle stored_file_;  // of the page numbered so, when it asked for it
  uint64_t stored_file_number_ = 0;
  bool busy_ = false;
  bool failing_ = false;
  bool stopping_ = false;
  std::thread thread_;  // started with the first page
};

}  // namespace leafpress
