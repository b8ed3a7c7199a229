#include "server/answers/index_store.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "env/trace_log.hpp"
#include "env/work_folder.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"

namespace leafpress {
namespace {

// Stores one page; traces a failure unless `quiet`. With `opened`, the
// stored file is opened for reading once written.
bool StoreAndTrace(const std::wstring& name, const std::string& bytes, bool quiet,
                   platform::FileHandle* opened) {
  // The folder's own fallbacks and failures trace too: quiet while failing.
  std::optional<TraceMute> mute;
  if (quiet) mute.emplace();
  const std::wstring path = Path_AddLastSP(Get_Movik_tmp_date(), L'\\') + name;
  switch (Index_StoreOnce(path, bytes)) {
    case PageStore::kStored:
      if (opened != nullptr) platform::OpenForSending(path, *opened);  // else stays closed
      return true;
    case PageStore::kNotOpened:
      mv_Trace(L"Can't open wb  " + path);
      return false;
    case PageStore::kNotWritten:
      mv_Trace(L"Can't write  " + path);
      return false;
  }
  return false;
}

}  // namespace

PageStore Index_StoreOnce(const std::wstring& path, const std::string& bytes) {
  std::FILE* file = nullptr;
  if (platform::OpenFile(path, L"wb", file) != 0) return PageStore::kNotOpened;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed ? PageStore::kStored : PageStore::kNotWritten;
}

IndexStore::~IndexStore() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool IndexStore::Store(std::wstring name, std::shared_ptr<const std::string> bytes,
                       platform::FileHandle* stored) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  const bool wait = !failing_ && !busy_ && waiting_.empty();
  if (waiting_.size() >= kIndexStorePending) waiting_.pop_front();
  const uint64_t number = ++handed_;
  waiting_.push_back({std::move(name), std::move(bytes), number, wait && stored != nullptr});
  changed_.notify_all();
  const auto tried = [&] { return tried_ >= number; };
  if (!wait || !changed_.wait_for(lock, kIndexStoreWait, tried)) return false;
  if (stored != nullptr && stored_file_number_ == number) *stored = std::move(stored_file_);
  stored_file_.Close();
  return true;
}

bool IndexStore::Failing() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failing_;
}

void IndexStore::WaitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
}

void IndexStore::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing left to store
    Page page = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    const bool quiet = failing_;
    lock.unlock();
    platform::FileHandle opened;
    const bool stored =
        StoreAndTrace(page.name, *page.bytes, quiet, page.open_when_stored ? &opened : nullptr);
    page.bytes.reset();  // let go before the request thread hears of it
    lock.lock();
    busy_ = false;
    failing_ = !stored;
    tried_ = page.number;
    stored_file_ = std::move(opened);
    stored_file_number_ = page.number;
    changed_.notify_all();
  }
}

}  // namespace leafpress
