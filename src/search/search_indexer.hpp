#pragma once
// The indexer of a SearchIndex: the writing connection to the cache file,
// on the indexer's thread. It opens the cache (building it anew when it
// cannot be used), walks the folder, reads the pages that changed and
// commits them in batches, so queries see the index grow.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_status.hpp"
#include "search/search_index.hpp"
#include "search/sqlite_db.hpp"

namespace leafpress::search {

class SearchIndexer {
 public:
  // `folder` is the served folder, `cache_path` the index file (may be
  // empty: then a private one in the temporary folder); `console` gets the
  // lines to show and must outlive the indexer.
  SearchIndexer(std::wstring folder, std::wstring cache_path, SearchConsole& console);
  ~SearchIndexer();  // removes a private cache
  SearchIndexer(const SearchIndexer&) = delete;
  SearchIndexer& operator=(const SearchIndexer&) = delete;

  // Opens the cache, or one built anew, or a private one for this run.
  // False, said on the console, when no index can be made.
  bool Open();

  // Walks the folder, then reads what changed; gives up early when `stopping`.
  void Scan(const std::function<bool()>& stopping);

  // The UTF-8 path of the database opened; empty before. Any thread.
  std::string DatabasePath() const;
  // The served folder, resolved (set by Open).
  const std::wstring& root() const { return root_; }

  // Read by any thread: pages in the index as they are, pages found, pages
  // read since Start, the rate of the current walk, and whether it works.
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> read{0};
  std::atomic<double> rate{0};
  std::atomic<bool> indexing{false};
  // Raised each time a database is opened: the reader then opens it too.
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
  struct Statements {
    Statement insert_file, insert_page, delete_file, set_info, get_info, begin, commit;
  };

  void Say(SearchNote note, const std::string& line);
  bool Opened(const std::wstring& path);
  void Close();
  bool OpenAt(const std::wstring& path, std::string& reason);
  bool CreateSchema();
  bool Prepare();
  std::string Info(std::string_view key);
  void SetInfo(std::string_view key, std::string_view value);
  bool CheckFolder();
  bool LoadKnown();
  void Renew();
  void ScanOnce(const std::function<bool()>& stopping);
  bool HasUnseen() const;
  void Count(bool as_indexed);
  void Found(const std::wstring& child, const platform::FileStatus& status, std::vector<ToRead>& to_read);
  void ReadPages(const std::vector<ToRead>& to_read, const std::function<bool()>& stopping);
  void Commit();
  void Index(const ToRead& page);
  void Merge();
  void DropUnseen();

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

}  // namespace leafpress::search
