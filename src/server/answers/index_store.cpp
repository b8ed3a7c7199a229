#include "server/answers/index_store.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "env/trace_log.hpp"
#include "env/work_folder.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "text/number_text.hpp"

namespace leafpress {
namespace {

// A temporary name is made new; one taken (left by a process that ended
// mid-write, or put there) is passed over for the next.
constexpr int kTemporaryNameTries = 8;
// Names found taken, at most, before a page counts as not stored.
constexpr int kTakenNameSkips = 3;
// Longer numbers are no page of ours: heeding one would push the run's
// numbers past what a name can carry.
constexpr std::size_t kMostNumberDigits = 15;

// ".51234_0001.htm.<process>-<sequence>.tmp" beside the page: a dot name,
// unique to this process and attempt.
std::wstring TemporaryNameBeside(const std::wstring& path) {
  static std::atomic<uint64_t> sequence{0};
  const std::size_t name_at = path.find_last_of(L"/\\") + 1;  // npos + 1 == 0
  return path.substr(0, name_at) + L"." + path.substr(name_at) + L"." +
         std::to_wstring(platform::ProcessId()) + L"-" + std::to_wstring(++sequence) + L".tmp";
}

// A new file for the page's bytes, under a temporary name; false when none
// could be made.
bool CreateTemporary(const std::wstring& path, std::wstring& temporary, std::FILE*& file) {
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    temporary = TemporaryNameBeside(path);
    const int error = platform::CreateNewFile(temporary, file);
    if (error != EEXIST) return error == 0;
  }
  return false;
}

// The pieces written one after another to a new file beside `path`, each
// with one write straight from its bytes, and renamed to `path` once whole.
PageStore StorePieces(const std::wstring& path, std::initializer_list<std::string_view> pieces) {
  std::wstring temporary;
  std::FILE* file = nullptr;
  if (!CreateTemporary(path, temporary, file)) return PageStore::kNotOpened;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::all_of(pieces.begin(), pieces.end(), [&](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
  });
  const bool closed = std::fclose(file) == 0;
  const int error = written && closed ? platform::RenameNoReplace(temporary, path) : EIO;
  if (error == 0) return PageStore::kStored;
  platform::RemoveFile(temporary);  // whole or absent: nothing of a failed page stays
  return error == EEXIST ? PageStore::kNameTaken : PageStore::kNotWritten;
}

}  // namespace

std::wstring Index_FileName(uint16_t port, int64_t number) {
  const std::wstring digits = number >= 0 && number <= std::numeric_limits<uint32_t>::max()
                                  ? u32to0t(static_cast<uint32_t>(number), 10, 4)
                                  : std::to_wstring(number);
  return To_tstring(port, 10) + L"_" + digits + L".htm";
}

PageStore Index_StoreOnce(const std::wstring& path, const IndexPageBytes& page) {
  const auto view = [](const std::shared_ptr<const std::string>& piece) {
    return piece ? std::string_view(*piece) : std::string_view();
  };
  return StorePieces(path, {view(page.head), view(page.body)});
}

PageStore Index_StoreOnce(const std::wstring& path, const std::string& bytes) {
  return StorePieces(path, {std::string_view(bytes)});
}

int64_t Index_NumberOf(uint16_t port, std::wstring_view name) {
  const std::wstring prefix = To_tstring(port, 10) + L"_";
  constexpr std::wstring_view kSuffix = L".htm";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return -1;
  const std::wstring_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > kMostNumberDigits) return -1;
  int64_t number = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return -1;
    number = number * 10 + (c - L'0');
  }
  return number;
}

int64_t Index_HighestNumber(uint16_t port, const std::wstring& folder) {
  platform::FolderNames entries;
  platform::ListFolderNames(folder, entries);  // a folder that cannot be read has none
  int64_t highest = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    highest = std::max(highest, Index_NumberOf(port, entries.Name(i)));
  }
  return highest;
}

// ---- IndexStore ---------------------------------------------------------------------

IndexStore::~IndexStore() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool IndexStore::Store(uint16_t port, int32_t counter, std::shared_ptr<const std::string> bytes,
                       platform::FileHandle* stored) {
  return Store(port, counter, IndexPageBytes{nullptr, std::move(bytes)}, stored);
}

bool IndexStore::Store(uint16_t port, int32_t counter, IndexPageBytes bytes,
                       platform::FileHandle* stored) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  if (waiting_.size() >= kIndexStorePending) {
    lock.unlock();
    return StoreHere({port, counter, std::move(bytes), 0, stored != nullptr}, stored);
  }
  const bool wait = !failing_ && !busy_ && waiting_.empty() && trace_lines_.empty();
  const uint64_t number = ++handed_;
  waiting_.push_back({port, counter, std::move(bytes), number, wait && stored != nullptr});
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
  changed_.wait(lock, [&] { return waiting_.empty() && trace_lines_.empty() && !busy_; });
}

int64_t IndexStore::NumberBase(uint16_t port, const std::wstring& folder, int32_t counter,
                               bool taken) {
  // Read outside the lock: a large folder takes a while, and the other
  // thread that stores may only need the base already known.
  const bool known = [&] {
    const std::lock_guard<std::mutex> lock(numbering_);
    return numbered_ && numbered_port_ == port;
  }();
  const int64_t highest = known && !taken ? 0 : Index_HighestNumber(port, folder);
  const std::lock_guard<std::mutex> lock(numbering_);
  if (!numbered_ || numbered_port_ != port) {
    numbered_ = true;
    numbered_port_ = port;
    base_ = highest;
  }
  if (taken) base_ = std::max(base_, highest + 1 - counter);
  return base_;
}

IndexStore::Outcome IndexStore::StorePage(const Page& page) {
  Outcome outcome;
  TraceDeferral deferral;  // the folder's own failures and fallbacks trace too
  const std::wstring folder = Path_AddLastSP(Get_Movik_tmp_date(), L'\\');
  std::wstring path;
  PageStore result = PageStore::kNameTaken;
  for (int skip = 0; result == PageStore::kNameTaken && skip <= kTakenNameSkips; ++skip) {
    const int64_t number = page.counter + NumberBase(page.port, folder, page.counter, skip > 0);
    path = folder + Index_FileName(page.port, number);
    result = writer_(path, page.bytes);
  }
  switch (result) {
    case PageStore::kStored:
      outcome.stored = true;
      if (page.open_when_stored) platform::OpenForSending(path, outcome.opened);  // else stays closed
      break;
    case PageStore::kNotOpened:
      mv_Trace(L"Can't open wb  " + path);
      break;
    case PageStore::kNotWritten:
      mv_Trace(L"Can't write  " + path);
      break;
    case PageStore::kNameTaken:
      mv_Trace(L"Can't write  " + path + L"  (the name is taken)");
      break;
  }
  outcome.trace_lines = deferral.Take();
  return outcome;
}

bool IndexStore::StoreHere(Page page, platform::FileHandle* stored) {
  Outcome outcome = StorePage(page);
  page.bytes = {};
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    failing_ = !outcome.stored;
    KeepTraceLines(std::move(outcome.trace_lines));
  }
  changed_.notify_all();
  if (stored != nullptr) *stored = std::move(outcome.opened);
  return true;
}

void IndexStore::KeepTraceLines(std::vector<TraceLine> lines) {
  for (TraceLine& line : lines) {
    if (trace_lines_.size() < kIndexStorePendingTraces) {
      trace_lines_.push_back(std::move(line));
    } else {
      ++trace_lines_dropped_;
    }
  }
}

// Writes the waiting trace lines, one at a time, the lock let go while each
// is written (another process may hold the log file for seconds).
void IndexStore::WriteTraceLines(std::unique_lock<std::mutex>& lock) {
  while (!trace_lines_.empty() || trace_lines_dropped_ > 0) {
    busy_ = true;
    if (trace_lines_.empty()) {
      const uint64_t dropped = std::exchange(trace_lines_dropped_, 0);
      lock.unlock();
      mv_Trace(std::to_wstring(dropped) + L" more trace lines of index pages not stored were left out");
    } else {
      TraceLine line = std::move(trace_lines_.front());
      trace_lines_.pop_front();
      lock.unlock();
      mv_Trace(std::move(line));
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void IndexStore::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty() || !trace_lines_.empty(); });
    WriteTraceLines(lock);
    if (waiting_.empty()) {
      if (stopping_) return;
      continue;
    }
    Page page = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    Outcome outcome = StorePage(page);
    page.bytes = {};  // let go before the request thread hears of it
    lock.lock();
    busy_ = false;
    failing_ = !outcome.stored;
    tried_ = page.number;
    stored_file_ = std::move(outcome.opened);
    stored_file_number_ = page.number;
    // Heard of before its trace lines are written: a waiting answer never
    // waits on the log file.
    KeepTraceLines(std::move(outcome.trace_lines));
    changed_.notify_all();
  }
}

}  // namespace leafpress
