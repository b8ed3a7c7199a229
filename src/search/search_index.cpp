#include "search/search_index.hpp"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "env/process_env.hpp"
#include "fs/folder_create.hpp"
#include "html/htmout.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "platform/special_folders.hpp"
#include "platform/thread_priority.hpp"
#include "search/page_text.hpp"
#include "search/search_query.hpp"
#include "search/sqlite_db.hpp"
#include "text/utf8.hpp"

namespace leafpress::search {
namespace {

// Rows of the cache; a cache of another number is built anew.
constexpr int kSchemaVersion = 1;
// A batch of pages is committed after this many pages or milliseconds,
// whichever comes first, so queries see the index grow.
constexpr int kPagesPerCommit = 512;
constexpr uint32_t kCommitMs = 1000;
// One progress line a second.
constexpr uint32_t kProgressMs = 1000;
// How long a statement waits for another connection's write to end.
constexpr int kBusyTimeoutMs = 5000;
// Pages larger than this are not read: not to index, not for snippets.
constexpr uint64_t kMaxPageBytes = 32u << 20;
// Stale entries (of changed and removed pages) the index keeps before it is
// built anew: a quarter of the pages, and never fewer than this.
constexpr int64_t kMinStaleBeforeRebuild = 1000;
// A walk that read this many pages (and a tenth of them) merges the index.
constexpr size_t kMinReadBeforeMerge = 1000;
// Tokens of text around the hits in a snippet.
constexpr int kSnippetTokens = 24;

constexpr const char* kTokenizer = "unicode61 remove_diacritics 2";

std::string Utf8Path(const std::wstring& path) { return utf8::Encode(path, utf8::LoneSurrogate::kRestoreByte); }

bool IsPageName(std::wstring_view name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return false;
  std::wstring extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; });
  return extension == L"htm" || extension == L"html" || extension == L"xhtml";
}

// True when `path` (resolved) is `root` (resolved) or below it.
bool IsInside(const std::wstring& path, const std::wstring& root) {
  if (path == root) return true;
  const std::wstring prefix = root.ends_with(L'/') || root.ends_with(L'\\') ? root : root + L'/';
  return path.starts_with(prefix) ||
         (path.size() > root.size() && path.starts_with(root) && path[root.size()] == L'\\');
}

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

// The address path of a page from its path below the folder ("a b/c.htm"):
// each name as index links write it.
std::string AddressPath(std::string_view relative) {
  std::wstring address;
  const std::wstring text = utf8::Decode(relative);
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find(L'/', start);
    address += L'/';
    address += HtmOut::address_of(text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
    if (slash == std::wstring::npos) break;
    start = slash + 1;
  }
  return utf8::Encode(address, utf8::LoneSurrogate::kRestoreByte);
}

bool SameIndexedVersion(const platform::FileStatus& a, const platform::FileStatus& b) {
  return platform::SameFile(a, b) && a.size == b.size && a.modify_seconds == b.modify_seconds &&
         a.modify_nanoseconds == b.modify_nanoseconds;
}

void RemoveDatabaseFiles(const std::wstring& path) {
  for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) platform::RemoveFile(path + suffix);
}

}  // namespace

std::wstring SearchCachePath(const std::wstring& folder) {
  std::wstring resolved;
  if (platform::ResolvePath(folder, resolved) != 0) resolved = folder;
  const std::wstring base = SH_GetFolderPath(platform::kLocalAppDataFolder);
  if (base.empty()) return {};
  return base + L"/leafpress/" + utf8::Decode(Fnv1aHex(Utf8Path(resolved))) + L".sqlite";
}

// ---- the indexer: the writing connection, on the indexer's thread -----------

class SearchIndex::Indexer {
 public:
  Indexer(std::wstring folder, std::wstring cache_path, SearchConsole& console)
      : folder_(std::move(folder)), cache_path_(std::move(cache_path)), console_(console) {}

  ~Indexer() {
    Close();
    if (private_cache_) RemoveDatabaseFiles(database_path_);
  }

  bool Open() {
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

  // Walks the folder, then reads what changed; gives up early when `stopping`.
  void Scan(const std::function<bool()>& stopping) {
    for (int round = 0; round < 2; ++round) {
      ScanOnce(stopping);
      if (stopping() || stale_ < std::max<int64_t>(kMinStaleBeforeRebuild, static_cast<int64_t>(known_.size()) / 4)) break;
      Say(SearchNote::kMessage, "search: the index is built anew to drop the entries of " +
                                    std::to_string(stale_) + " changed and removed pages");
      Renew();
    }
    indexing.store(false);
  }

  std::string DatabasePath() const {
    std::lock_guard lock(path_mutex_);
    return opened_path_;
  }
  const std::wstring& root() const { return root_; }

  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> read{0};
  std::atomic<double> rate{0};
  std::atomic<bool> indexing{false};
  std::atomic<uint64_t> generation{0};

 private:
  struct Known {
    int64_t id = 0;
    platform::FileStatus status;
    uint64_t seen = 0;  // the number of the walk that last saw it
  };
  struct ToRead {
    std::string relative;
    platform::FileStatus status;
  };

  void Say(SearchNote note, const std::string& line) {
    if (console_) console_(note, line);
  }

  bool Opened(const std::wstring& path) {
    database_path_ = path;
    {
      std::lock_guard lock(path_mutex_);
      opened_path_ = Utf8Path(path);
    }
    ++generation;
    return true;
  }

  void Close() {
    statements_ = {};
    db_.Close();
  }

  bool OpenAt(const std::wstring& path, std::string& reason) {
    const auto failed = [&](const std::string& why) {
      reason = why;
      return false;
    };
    if (db_.Open(Utf8Path(path), true) != SQLITE_OK) return failed("it cannot be opened");
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    // Incremental vacuum (taken by a new file only, before anything is
    // written): the space merged segments free goes back to the system
    // after an optimize, so the file does not keep its old size.
    if (db_.Execute("PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL") !=
        SQLITE_OK) {
      return failed(db_.Error());
    }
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

  bool CreateSchema() {
    const std::string sql =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE info(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
        "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE,"
        " device INTEGER, inode INTEGER, size INTEGER, mtime INTEGER, mtime_ns INTEGER,"
        " title TEXT NOT NULL);"
        "CREATE VIRTUAL TABLE pages USING fts5(title, body, content='', tokenize='" +
        std::string(kTokenizer) +
        "');"
        "INSERT INTO pages(pages, rank) VALUES('rank', 'bm25(10.0, 1.0)');"
        "PRAGMA user_version=" +
        std::to_string(kSchemaVersion) + ";COMMIT;";
    if (db_.Execute(sql.c_str()) == SQLITE_OK) return true;
    db_.Execute("ROLLBACK");
    return false;
  }

  struct Statements {
    Statement insert_file, insert_page, delete_file, set_info, get_info, begin, commit;
  };

  bool Prepare() {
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

  std::string Info(std::string_view key) {
    Statement& get = statements_.get_info;
    get.Bind(1, key);
    std::string value = get.Step() == SQLITE_ROW ? std::string(get.Text(0)) : std::string();
    get.Reset();
    return value;
  }

  void SetInfo(std::string_view key, std::string_view value) {
    statements_.set_info.Bind(1, key);
    statements_.set_info.Bind(2, value);
    statements_.set_info.Run();
  }

  bool CheckFolder() {
    const std::string folder = Info("folder");
    if (folder.empty()) {
      SetInfo("folder", Utf8Path(root_));
      return true;
    }
    stale_ = std::atoll(Info("stale").c_str());
    return folder == Utf8Path(root_);
  }

  bool LoadKnown() {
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
  void Renew() {
    db_.Execute("BEGIN IMMEDIATE; INSERT INTO pages(pages) VALUES('delete-all'); DELETE FROM files;"
                "DELETE FROM info WHERE key = 'stale'; COMMIT");
    known_.clear();
    stale_ = 0;
  }

  // The first walk shows its counts as it goes; a later one keeps those of
  // the walk before until it has walked, and says nothing when nothing
  // changed, so a rescan asked every few seconds is quiet.
  void ScanOnce(const std::function<bool()>& stopping) {
    ++walk_;
    counting_live_ = walk_ == 1;
    walk_total_ = walk_done_ = 0;
    if (counting_live_) {
      done.store(0);
      total.store(0);
      indexing.store(true);
    }
    std::vector<ToRead> to_read;
    Walk(to_read, stopping);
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
  bool HasUnseen() const {
    return std::any_of(known_.begin(), known_.end(), [this](const auto& known) { return known.second.seen != walk_; });
  }

  // A page found by the walk; `as_indexed` when the index holds it as it is.
  void Count(bool as_indexed) {
    ++walk_total_;
    if (as_indexed) ++walk_done_;
    if (!counting_live_) return;
    ++total;
    if (as_indexed) ++done;
  }

  // Every page below the folder: those known as they are count as done,
  // the others are to be read.
  // A folder or page reached by a link (or of a file system whose listing
  // tells no kind) is resolved to see that it stays inside; any other entry
  // is inside when its folder is, and costs no resolving.
  void Walk(std::vector<ToRead>& to_read, const std::function<bool()>& stopping) {
    struct Folder {
      std::wstring relative;
      std::wstring resolved;
    };
    std::vector<Folder> folders = {{L"", root_}};
    std::set<std::wstring> visited = {root_};
    platform::FolderNames entries;
    while (!folders.empty() && !stopping()) {
      const Folder folder = std::move(folders.back());
      folders.pop_back();
      if (platform::ListFolderNames(folder_ + L"/" + folder.relative, entries) != 0) continue;
      for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring name = entries.Name(i);
        if (name == L"." || name == L"..") continue;
        const std::wstring child = folder.relative.empty() ? name : folder.relative + L"/" + name;
        const platform::ListedKind kind = entries.FactsOf(i);
        if (kind.is_folder) {
          std::wstring resolved =
              (folder.resolved.ends_with(L'/') ? folder.resolved : folder.resolved + L"/") + name;
          if (kind.by_target &&
              (platform::ResolvePath(folder_ + L"/" + child, resolved) != 0 || !IsInside(resolved, root_))) {
            continue;
          }
          if (visited.insert(resolved).second) folders.push_back({child, std::move(resolved)});
        } else if (IsPageName(name)) {
          Found(child, kind.by_target, to_read);
        }
      }
    }
  }

  void Found(const std::wstring& child, bool by_link, std::vector<ToRead>& to_read) {
    const std::wstring path = folder_ + L"/" + child;
    std::wstring resolved;
    platform::FileStatus status;
    if (by_link && (platform::ResolvePath(path, resolved) != 0 || !IsInside(resolved, root_))) return;
    if (platform::QueryStatus(path, status) != 0 || !status.is_file || status.size > kMaxPageBytes) return;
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

  void ReadPages(const std::vector<ToRead>& to_read, const std::function<bool()>& stopping) {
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

  void Commit() {
    SetInfo("stale", std::to_string(stale_));
    if (statements_.commit.Run() != SQLITE_DONE) db_.Execute("ROLLBACK");
  }

  void Index(const ToRead& page) {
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
  void Merge() {
    db_.Execute("INSERT INTO pages(pages) VALUES('optimize')");
    db_.Execute("PRAGMA incremental_vacuum");
  }

  void DropUnseen() {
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

  std::wstring folder_;
  std::wstring cache_path_;
  SearchConsole& console_;
  std::wstring root_;
  Database db_;
  Statements statements_;
  std::wstring database_path_;
  bool private_cache_ = false;
  mutable std::mutex path_mutex_;
  std::string opened_path_;
  std::unordered_map<std::string, Known> known_;
  uint64_t walk_ = 0;
  bool counting_live_ = false;  // the walk shows its counts as it goes
  uint64_t walk_total_ = 0;     // pages this walk found
  uint64_t walk_done_ = 0;      // of them, those indexed as they are
  int64_t stale_ = 0;
};

// ---- the reader: the asking connection, on the request thread ---------------

class SearchIndex::Reader {
 public:
  explicit Reader(const Indexer& indexer, std::wstring folder) : indexer_(indexer), folder_(std::move(folder)) {}

  bool Ready() {
    const uint64_t generation = indexer_.generation.load();
    if (generation == generation_ && db_.is_open()) return true;
    const std::string path = indexer_.DatabasePath();
    if (path.empty()) return false;
    statements_ = {};
    if (db_.Open(path, false) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    const std::string snip = std::string("CREATE VIRTUAL TABLE temp.snip USING fts5(title, body, tokenize='") +
                             kTokenizer + "')";
    Statements& s = statements_;
    // CROSS JOIN keeps the full-text match as the outer loop: the planner
    // would otherwise walk every row of files and ask the index for each.
    const char* const from = " FROM pages CROSS JOIN files ON files.id = pages.rowid WHERE pages MATCH ?1";
    if (db_.Execute(snip.c_str()) != SQLITE_OK ||
        s.count.Prepare(db_.get(), std::string("SELECT count(*) FROM (SELECT 1") + from + " LIMIT ?2)") != SQLITE_OK ||
        s.rows.Prepare(db_.get(), std::string("SELECT files.path, files.title") + from +
                                      " ORDER BY pages.rank LIMIT ?2 OFFSET ?3") != SQLITE_OK ||
        s.snip_clear.Prepare(db_.get(), "DELETE FROM temp.snip") != SQLITE_OK ||
        s.snip_add.Prepare(db_.get(), "INSERT INTO temp.snip(rowid, title, body) VALUES(?1, ?2, ?3)") != SQLITE_OK ||
        s.snip_get.Prepare(db_.get(), "SELECT rowid, snippet(snip, -1, char(1), char(2), '…', " +
                                          std::to_string(kSnippetTokens) +
                                          ") FROM temp.snip WHERE snip MATCH ?1") != SQLITE_OK) {
      statements_ = {};
      db_.Close();
      return false;
    }
    generation_ = generation;
    return true;
  }

  void Find(const std::string& fts, SearchResults& results) {
    Statements& s = statements_;
    s.count.Bind(1, fts);
    s.count.Bind(2, static_cast<int64_t>(kMaxCountedMatches + 1));
    const uint64_t count = s.count.Step() == SQLITE_ROW ? static_cast<uint64_t>(s.count.Integer(0)) : 0;
    s.count.Reset();
    results.matches = std::min(count, kMaxCountedMatches);
    results.more_matches = count > kMaxCountedMatches;
    s.rows.Bind(1, fts);
    s.rows.Bind(2, static_cast<int64_t>(kResultsPerPage));
    s.rows.Bind(3, static_cast<int64_t>(results.offset));
    std::vector<std::string> relatives;
    while (s.rows.Step() == SQLITE_ROW) {
      relatives.emplace_back(s.rows.Text(0));
      results.hits.push_back({AddressPath(s.rows.Text(0)), std::string(s.rows.Text(1)), {}});
    }
    s.rows.Reset();
    Snippets(fts, relatives, results.hits);
  }

 private:
  // The snippets, from the pages as they are now: read again (only inside
  // the folder), put in a small table of their own and matched there, so
  // the hits are marked by the same rules that found them.
  void Snippets(const std::string& fts, const std::vector<std::string>& relatives, std::vector<SearchHit>& hits) {
    Statements& s = statements_;
    s.snip_clear.Run();
    std::vector<std::string> bodies(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
      const PageText text = ReadPage(relatives[i]);
      bodies[i] = text.body.substr(0, 200);
      s.snip_add.Bind(1, static_cast<int64_t>(i));
      s.snip_add.Bind(2, text.title);
      s.snip_add.Bind(3, text.body);
      s.snip_add.Run();
    }
    s.snip_get.Bind(1, fts);
    while (s.snip_get.Step() == SQLITE_ROW) {
      const auto i = static_cast<size_t>(s.snip_get.Integer(0));
      if (i < hits.size()) hits[i].snippet = s.snip_get.Text(1);
    }
    s.snip_get.Reset();
    for (size_t i = 0; i < hits.size(); ++i) {
      if (hits[i].snippet.empty()) hits[i].snippet = CutAtCharacter(bodies[i]);
    }
    s.snip_clear.Run();
  }

  // A text cut to whole UTF-8 characters.
  static std::string CutAtCharacter(std::string text) {
    size_t end = text.size();
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && static_cast<unsigned char>(text[end - 1]) >= 0xC0) --end;
    else end = text.size();
    text.resize(end);
    return text;
  }

  PageText ReadPage(const std::string& relative) const {
    const std::wstring path = folder_ + L"/" + utf8::Decode(relative);
    std::wstring resolved;
    platform::FileStatus status;
    std::string bytes;
    if (platform::ResolvePath(path, resolved) != 0 || !IsInside(resolved, indexer_.root()) ||
        platform::QueryStatus(path, status) != 0 || !status.is_file || status.size > kMaxPageBytes ||
        platform::ReadFile(path, bytes) != 0) {
      return {};
    }
    return ExtractPageText(bytes);
  }

  struct Statements {
    Statement count, rows, snip_clear, snip_add, snip_get;
  };
  const Indexer& indexer_;
  std::wstring folder_;
  Database db_;
  Statements statements_;
  uint64_t generation_ = 0;
};

// ---- the index ----------------------------------------------------------------

SearchIndex::SearchIndex(std::wstring folder, std::wstring cache_path, SearchConsole console)
    : folder_(std::move(folder)), cache_path_(std::move(cache_path)), console_(std::move(console)) {
  indexer_ = std::make_unique<Indexer>(folder_, cache_path_, console_);
  reader_ = std::make_unique<Reader>(*indexer_, folder_);
}

SearchIndex::~SearchIndex() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  reader_.reset();
  indexer_.reset();
}

bool SearchIndex::Start() {
  const std::string problem = Fts5Problem();
  if (!problem.empty()) {
    if (console_) console_(SearchNote::kMessage, "search: " + problem + "; search is off");
    return false;
  }
  if (thread_.joinable()) return true;
  rescan_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SearchIndex::Run() {
  platform::LowerThreadPriority();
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
      if (rescan_ms_ == 0) {
        wake_.wait(lock, asked);
      } else if (!wake_.wait_for(lock, std::chrono::milliseconds(rescan_ms_), asked)) {
        rescan_ = true;
      }
      continue;
    }
    rescan_ = false;
    idle_ = false;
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
  std::lock_guard lock(query_mutex_);
  const bool ready = reader_->Ready();
  if (!query.error.empty()) {
    results.error = query.error;
    return results;
  }
  if (ready) reader_->Find(query.fts, results);
  return results;
}

}  // namespace leafpress::search
