/*
 * Runs the search index. A SearchIndex owns an indexer and a reader over one cache file, a
 * background thread that scans, and Query for the request side. The thread and its callers share
 * rescan_, stop_, idle_ and rescan_ms_ under mutex_. wake_ runs both ways: Rescan and the
 * destructor wake the thread, and the thread wakes WaitIdle. No scan happens until Start.
 */
#include "search/search_index.hpp"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "env/process_env.hpp"
#include "platform/file_send.hpp"
#include "platform/special_folders.hpp"
#include "platform/thread_priority.hpp"
#include "search/search_index_shared.hpp"
#include "search/search_indexer.hpp"
#include "search/search_query.hpp"
#include "search/search_reader.hpp"
#include "search/sqlite_db.hpp"
#include "text/utf8.hpp"

namespace leafpress::search {
namespace {

// 64-bit FNV-1a, printed as 16 lower-case hex digits, so every cache name has the same length.
std::string Fnv1aHex(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

}  // namespace

std::wstring SearchCachePath(const std::wstring& folder) {
  std::wstring resolved;
  // A folder that cannot be resolved is hashed as given.
  if (platform::ResolvePath(folder, resolved) != 0) resolved = folder;
  const std::wstring base = SH_GetFolderPath(platform::kLocalAppDataFolder);
  if (base.empty()) return {};
  return base + L"/leafpress/" + utf8::Decode(Fnv1aHex(Utf8Path(resolved))) + L".sqlite";
}

// ---- the index ----------------------------------------------------------------

SearchIndex::SearchIndex(std::wstring folder, std::wstring cache_path, SearchConsole console, std::size_t rank_window)
    : folder_(std::move(folder)), cache_path_(std::move(cache_path)), console_(std::move(console)) {
  indexer_ = std::make_unique<SearchIndexer>(folder_, cache_path_, console_);
  reader_ = std::make_unique<SearchReader>(*indexer_, folder_, rank_window);
}

SearchIndex::~SearchIndex() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // The reader was built on the indexer, so it is destroyed first.
  reader_.reset();
  indexer_.reset();
}

bool SearchIndex::Start() {
  const std::string problem = Fts5Problem();
  if (!problem.empty()) {
    if (console_) console_(SearchNote::kMessage, "search: " + problem + "; search is off");
    return false;
  }
  // A second Start leaves the running thread alone. rescan_ is set before the thread exists, so
  // its first pass is a scan.
  if (thread_.joinable()) return true;
  rescan_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SearchIndex::Run() {
  platform::LowerThreadPriority();
  // The thread marks itself idle before it ends, so WaitIdle can return true instead of waiting
  // out its timeout.
  if (!indexer_->Open()) {
    std::lock_guard lock(mutex_);
    idle_ = true;
    wake_.notify_all();
    return;
  }
  const auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stop_;
  };
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!rescan_) {
      idle_ = true;
      wake_.notify_all();
      const auto asked = [this] { return stop_ || rescan_; };
      // A timed wait that ends with no request becomes a scan. rescan_ms_ is read on every round,
      // so RescanEvery takes effect at the next wait.
      if (rescan_ms_ == 0) {
        wake_.wait(lock, asked);
      } else if (!wake_.wait_for(lock, std::chrono::milliseconds(rescan_ms_), asked)) {
        rescan_ = true;
      }
      continue;
    }
    rescan_ = false;
    idle_ = false;
    // The lock is released during the scan, so Rescan, WaitIdle and `stopping` can take it. A
    // Rescan asked during the scan only sets rescan_ again, which gives one more scan after this
    // one.
    lock.unlock();
    indexer_->Scan(stopping);
    lock.lock();
  }
}

void SearchIndex::RescanEvery(uint32_t interval_ms) {
  std::lock_guard lock(mutex_);
  rescan_ms_ = interval_ms;
}

void SearchIndex::Rescan() {
  {
    std::lock_guard lock(mutex_);
    rescan_ = true;
    idle_ = false;
  }
  wake_.notify_all();
}

bool SearchIndex::WaitIdle(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return idle_ && !rescan_; });
}

SearchProgress SearchIndex::Progress() const {
  SearchProgress progress;
  progress.done = indexer_->done.load();
  progress.total = indexer_->total.load();
  progress.read = indexer_->read.load();
  progress.pages_per_second = indexer_->rate.load();
  progress.indexing = indexer_->indexing.load();
  return progress;
}

SearchResults SearchIndex::Query(std::string_view text, std::size_t offset) {
  SearchResults results;
  results.query = std::string(text);
  results.offset = std::min<std::size_t>(offset, kMaxCountedMatches);
  const SearchProgress progress = Progress();
  results.total = progress.total;
  results.indexing = progress.indexing;
  const FtsQuery query = BuildFtsQuery(text);
  results.indexed = progress.done;
  // Only one Query at a time uses the reader.
  std::lock_guard lock(query_mutex_);
  const bool ready = reader_->Ready();
  if (!query.error.empty()) {
    results.error = query.error;
    return results;
  }
  if (ready) reader_->Find(query, results);
  return results;
}

}  // namespace leafpress::search
