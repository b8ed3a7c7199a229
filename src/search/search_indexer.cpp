#include "search/search_indexer.hpp"

#include <algorithm>

#include "fs/folder_create.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "search/page_text.hpp"
#include "search/page_walk.hpp"
#include "search/search_index_shared.hpp"
#include "text/utf8.hpp"

namespace leafpress::search {
namespace {

// Rows of the cache; a cache of another number is built anew.
constexpr int kSchemaVersion = 2;
// A batch of pages is committed after this many pages or milliseconds,
// whichever comes first, so queries see the index grow.
constexpr int kPagesPerCommit = 512;
constexpr uint32_t kCommitMs = 1000;
// One progress line a second.
constexpr uint32_t kProgressMs = 1000;
// Stale entries (of changed and removed pages) the index keeps before it is
// built anew: a quarter of the pages, and never fewer than this.
constexpr int64_t kMinStaleBeforeRebuild = 1000;
// A walk that read this many pages (and a tenth of them) merges the index.
constexpr size_t kMinReadBeforeMerge = 1000;

bool SameIndexedVersion(const platform::FileStatus& a, const platform::FileStatus& b) {
  return platform::SameFile(a, b) && a.size == b.size && a.modify_seconds == b.modify_seconds &&
         a.modify_nanoseconds == b.modify_nanoseconds;
}

void RemoveDatabaseFiles(const std::wstring& path) {
  for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) platform::RemoveFile(path + suffix);
}

}  // namespace

SearchIndexer::SearchIndexer(std::wstring folder, std::wstring cache_path, SearchConsole& console)
    : folder_(std::move(folder)), cache_path_(std::move(cache_path)), console_(console) {}

SearchIndexer::~SearchIndexer() {
  Close();
  if (private_cache_) RemoveDatabaseFiles(database_path_);
}

bool SearchIndexer::Open() {
  if (platform::ResolvePath(folder_, root_) != 0) root_ = folder_;
  std::string reason;
  if (!cache_path_.empty()) {
    const size_t slash = cache_path_.find_last_of(L"/\\");
    if (slash != std::wstring::npos) Folder_Create(cache_path_.substr(0, slash));
    if (OpenAt(cache_path_, reason)) return Opened(cache_path_);
    Say(SearchNote::kMessage, "search: the index cache " + Utf8Path(cache_path_) + " cannot be used (" +
                                  reason + "); it is built anew");
    Close();
    RemoveDatabaseFiles(cache_path_);
    if (OpenAt(cache_path_, reason)) return Opened(cache_path_);
    Close();
  }
  // Held by another process, or no cache folder: a private index for this run.
  const std::wstring own = (cache_path_.empty() ? platform::TempFolder() + L"leafpress-search" : cache_path_) +
                           L"." + std::to_wstring(platform::ProcessId());
  RemoveDatabaseFiles(own);
  if (OpenAt(own, reason)) {
    private_cache_ = true;
    return Opened(own);
  }
  Close();
  Say(SearchNote::kMessage, "search: no index can be made (" + reason + "); search is off");
  return false;
}

void SearchIndexer::Scan(const std::function<bool()>& stopping) {
  for (int round = 0; round < 2; ++round) {
    ScanOnce(stopping);
    if (stopping() || stale_ < std::max<int64_t>(kMinStaleBeforeRebuild, static_cast<int64_t>(known_.size()) / 4)) break;
    Say(SearchNote::kMessage, "search: the index is built anew to drop the entries of " +
                                  std::to_string(stale_) + " changed and removed pages");
    Renew();
  }
  indexing.store(false);
}

std::string SearchIndexer::DatabasePath() const {
  std::lock_guard lock(path_mutex_);
  return opened_path_;
}

void SearchIndexer::Say(SearchNote note, const std::string& line) {
  if (console_) console_(note, line);
}

bool SearchIndexer::Opened(const std::wstring& path) {
  database_path_ = path;
  {
    std::lock_guard lock(path_mutex_);
    opened_path_ = Utf8Path(path);
  }
  ++generation;
  return true;
}

void SearchIndexer::Close() {
  statements_ = {};
  db_.Close();
}

bool SearchIndexer::OpenAt(const std::wstring& path, std::string& reason) {
  const auto failed = [&](const std::string& why) {
    reason = why;
    return false;
  };
  if (db_.Open(Utf8Path(path), true) != SQLITE_OK) return failed("it cannot be opened");
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  // Incremental vacuum (taken by a new file only, before anything is
  // written): the space merged segments free goes back to the system
  // after an optimize, so the file does not keep its old size.
  // The log is cut back to 8 MiB after each checkpoint.
  const char* const settings =
      "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      " PRAGMA journal_size_limit=8388608";
  if (db_.Execute(settings) != SQLITE_OK) return failed(db_.Error());
  Statement version;
  if (version.Prepare(db_.get(), "PRAGMA user_version") != SQLITE_OK || version.Step() != SQLITE_ROW) {
    return failed(db_.Error());
  }
  const int64_t found = version.Integer(0);
  version = Statement();
  if (found == 0 && !CreateSchema()) return failed(db_.Error());
  if (found != 0 && found != kSchemaVersion) return failed("made by another version");
  if (!Prepare()) return failed(db_.Error());
  if (!CheckFolder()) return failed("made for another folder");
  if (!LoadKnown()) return failed(db_.Error());
  return true;
}

bool SearchIndexer::CreateSchema() {
  const std::string sql =
      "BEGIN IMMEDIATE;"
      "CREATE TABLE info(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
      "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE,"
      " device INTEGER, inode INTEGER, size INTEGER, mtime INTEGER, mtime_ns INTEGER,"
      " title TEXT NOT NULL);"
      // The body first: a hit in the first column needs no column mark in
      // the index, and most hits are in the body (a fifth of the index).
      "CREATE VIRTUAL TABLE pages USING fts5(body, title, content='', tokenize='" +
      std::string(kTokenizer) +
      "');"
      "INSERT INTO pages(pages, rank) VALUES('rank', 'bm25(1.0, 10.0)');"
      "PRAGMA user_version=" +
      std::to_string(kSchemaVersion) + ";COMMIT;";
  if (db_.Execute(sql.c_str()) == SQLITE_OK) return true;
  db_.Execute("ROLLBACK");
  return false;
}

bool SearchIndexer::Prepare() {
  Statements& s = statements_;
  return s.insert_file.Prepare(db_.get(),
                               "INSERT OR REPLACE INTO files(path, device, inode, size, mtime, mtime_ns, "
                               "title) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)") == SQLITE_OK &&
         s.insert_page.Prepare(db_.get(), "INSERT INTO pages(rowid, title, body) VALUES(?1, ?2, ?3)") == SQLITE_OK &&
         s.delete_file.Prepare(db_.get(), "DELETE FROM files WHERE id = ?1") == SQLITE_OK &&
         s.set_info.Prepare(db_.get(), "INSERT OR REPLACE INTO info(key, value) VALUES(?1, ?2)") == SQLITE_OK &&
         s.get_info.Prepare(db_.get(), "SELECT value FROM info WHERE key = ?1") == SQLITE_OK &&
         s.begin.Prepare(db_.get(), "BEGIN IMMEDIATE") == SQLITE_OK &&
         s.commit.Prepare(db_.get(), "COMMIT") == SQLITE_OK;
}

std::string SearchIndexer::Info(std::string_view key) {
  Statement& get = statements_.get_info;
  get.Bind(1, key);
  std::string value = get.Step() == SQLITE_ROW ? std::string(get.Text(0)) : std::string();
  get.Reset();
  return value;
}

void SearchIndexer::SetInfo(std::string_view key, std::string_view value) {
  statements_.set_info.Bind(1, key);
  statements_.set_info.Bind(2, value);
  statements_.set_info.Run();
}

bool SearchIndexer::CheckFolder() {
  const std::string folder = Info("folder");
  if (folder.empty()) {
    SetInfo("folder", Utf8Path(root_));
    return true;
  }
  stale_ = std::atoll(Info("stale").c_str());
  return folder == Utf8Path(root_);
}

bool SearchIndexer::LoadKnown() {
  known_.clear();
  Statement all;
  if (all.Prepare(db_.get(), "SELECT id, path, device, inode, size, mtime, mtime_ns FROM files") != SQLITE_OK) {
    return false;
  }
  int result;
  while ((result = all.Step()) == SQLITE_ROW) {
    Known& known = known_[std::string(all.Text(1))];
    known.id = all.Integer(0);
    known.status.device = static_cast<uint64_t>(all.Integer(2));
    known.status.inode = static_cast<uint64_t>(all.Integer(3));
    known.status.size = static_cast<uint64_t>(all.Integer(4));
    known.status.modify_seconds = all.Integer(5);
    known.status.modify_nanoseconds = static_cast<uint32_t>(all.Integer(6));
  }
  return result == SQLITE_DONE;
}

// Drops every entry, to read every page again.
void SearchIndexer::Renew() {
  db_.Execute("BEGIN IMMEDIATE; INSERT INTO pages(pages) VALUES('delete-all'); DELETE FROM files;"
              "DELETE FROM info WHERE key = 'stale'; COMMIT");
  known_.clear();
  stale_ = 0;
}

// The first walk shows its counts as it goes; a later one keeps those of
// the walk before until it has walked, and says nothing when nothing
// changed, so a rescan asked every few seconds is quiet.
void SearchIndexer::ScanOnce(const std::function<bool()>& stopping) {
  ++walk_;
  counting_live_ = walk_ == 1;
  walk_total_ = walk_done_ = 0;
  if (counting_live_) {
    done.store(0);
    total.store(0);
    indexing.store(true);
  }
  std::vector<ToRead> to_read;
  WalkPages(folder_, root_, stopping, [&](const std::wstring& child, const platform::FileStatus& status) {
    Found(child, status, to_read);
  });
  if (stopping()) return;
  total.store(walk_total_);
  done.store(walk_done_);
  const bool removed = HasUnseen();
  if (!counting_live_ && to_read.empty() && !removed) return;
  indexing.store(true);
  rate.store(0);
  ReadPages(to_read, stopping);
  if (stopping()) return;
  if (removed) DropUnseen();
  if (to_read.size() >= std::max<size_t>(kMinReadBeforeMerge, known_.size() / 10)) Merge();
  Say(SearchNote::kMessage, "search: " + std::to_string(done.load()) + " pages indexed (" +
                                std::to_string(to_read.size()) + " read)");
}

// True when a page indexed before was not seen by this walk.
bool SearchIndexer::HasUnseen() const {
  return std::any_of(known_.begin(), known_.end(), [this](const auto& known) { return known.second.seen != walk_; });
}

// A page found by the walk; `as_indexed` when the index holds it as it is.
void SearchIndexer::Count(bool as_indexed) {
  ++walk_total_;
  if (as_indexed) ++walk_done_;
  if (!counting_live_) return;
  ++total;
  if (as_indexed) ++done;
}

// A page found by the walk: those known as they are count as done, the
// others are to be read.
void SearchIndexer::Found(const std::wstring& child, const platform::FileStatus& status,
                          std::vector<ToRead>& to_read) {
  std::string relative = Utf8Path(child);
  const auto known = known_.find(relative);
  const bool as_indexed = known != known_.end() && SameIndexedVersion(known->second.status, status);
  Count(as_indexed);
  if (as_indexed) {
    known->second.seen = walk_;
    return;
  }
  to_read.push_back({std::move(relative), status});
}

void SearchIndexer::ReadPages(const std::vector<ToRead>& to_read, const std::function<bool()>& stopping) {
  const uint32_t started = platform::TickCount();
  uint32_t last_commit = started;
  uint32_t last_report = started;
  uint64_t read_now = 0;
  uint64_t uncommitted = 0;  // counted as done once committed: a query then finds them
  bool open = false;
  const auto commit = [&] {
    Commit();
    done += uncommitted;
    uncommitted = 0;
  };
  for (const ToRead& page : to_read) {
    if (stopping()) break;
    if (!open) open = statements_.begin.Run() == SQLITE_DONE;
    Index(page);
    ++read_now;
    ++read;
    ++uncommitted;
    const uint32_t now = platform::TickCount();
    rate.store(static_cast<double>(read_now) * 1000.0 / std::max<uint32_t>(now - started, 1));
    if (open && (read_now % kPagesPerCommit == 0 || now - last_commit >= kCommitMs)) {
      commit();
      open = false;
      last_commit = now;
    }
    if (now - last_report >= kProgressMs) {
      last_report = now;
      Say(SearchNote::kProgress, "search: " + std::to_string(done.load()) + " of " +
                                     std::to_string(total.load()) + " pages indexed, " +
                                     std::to_string(static_cast<uint64_t>(rate.load())) + " pages/s");
    }
  }
  if (open) commit();
  done += uncommitted;
}

void SearchIndexer::Commit() {
  SetInfo("stale", std::to_string(stale_));
  if (statements_.commit.Run() != SQLITE_DONE) db_.Execute("ROLLBACK");
}

void SearchIndexer::Index(const ToRead& page) {
  std::string bytes;
  const auto known = known_.find(page.relative);
  if (platform::ReadFile(folder_ + L"/" + utf8::Decode(page.relative), bytes) != 0) {
    if (known != known_.end()) known->second.seen = walk_;  // kept as it was
    return;
  }
  const PageText text = ExtractPageText(bytes);
  if (known != known_.end()) {
    statements_.delete_file.Bind(1, known->second.id);
    statements_.delete_file.Run();
    ++stale_;
  }
  Statement& file = statements_.insert_file;
  file.Bind(1, page.relative);
  file.Bind(2, static_cast<int64_t>(page.status.device));
  file.Bind(3, static_cast<int64_t>(page.status.inode));
  file.Bind(4, static_cast<int64_t>(page.status.size));
  file.Bind(5, page.status.modify_seconds);
  file.Bind(6, static_cast<int64_t>(page.status.modify_nanoseconds));
  file.Bind(7, text.title);
  if (file.Run() != SQLITE_DONE) return;
  const int64_t id = sqlite3_last_insert_rowid(db_.get());
  Statement& content = statements_.insert_page;
  content.Bind(1, id);
  content.Bind(2, text.title);
  content.Bind(3, text.body);
  content.Run();
  known_[page.relative] = {id, page.status, walk_};
}

// Merges the index's segments into one: a smaller file and fewer
// segments for every query to look into.
void SearchIndexer::Merge() {
  db_.Execute("INSERT INTO pages(pages) VALUES('optimize')");
  db_.Execute("PRAGMA incremental_vacuum");
  // The merge wrote the whole index again into the log: back into the file,
  // and the log cut short, or it would take as much room again on disk.
  db_.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

void SearchIndexer::DropUnseen() {
  if (statements_.begin.Run() != SQLITE_DONE) return;
  for (auto it = known_.begin(); it != known_.end();) {
    if (it->second.seen == walk_) {
      ++it;
      continue;
    }
    statements_.delete_file.Bind(1, it->second.id);
    statements_.delete_file.Run();
    ++stale_;
    it = known_.erase(it);
  }
  Commit();
}

}  // namespace leafpress::search
