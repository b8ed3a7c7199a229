#pragma once
// The full-text index of the pages below a served folder: an SQLite FTS5
// database in the user's cache folder, kept up to date by a thread of its
// own at low priority, and asked by the request thread.
//
//   SearchIndex index(folder, SearchCachePath(folder), console);
//   if (!index.Start()) ...                 // no FTS5: search stays off
//   index.Rescan();                         // every few seconds, or on a change
//   SearchResults found = index.Query("red fox", 0);
//
// What is indexed: every .htm, .html and .xhtml file below the folder (any
// case), its title and what a reader sees of it (search/page_text.hpp).
// Folders and files reached through a link are indexed only while the link
// leads to a place inside the folder; each folder is walked once.
//
// The cache: one file per served folder, named from a hash of the folder's
// resolved path. Each page's row is keyed by its path and the file's
// identity (device, inode), size and modification time, so a start over an
// unchanged folder reads no page. A cache that is damaged, not a database,
// of another schema version or of another folder is rebuilt, said once on
// the console; one that cannot be rebuilt in place (held by another
// process) is replaced by a private one beside it for this run.
//
// Keeping up: Rescan() asks the indexer to walk the folder again; it lists
// every folder and asks the status of every page, re-reads those whose
// identity, size or modification time changed, adds new ones and drops the
// removed. Its cost grows with the number of pages (some 100,000 status
// calls a second at low priority), not with their size. Limits: a page
// changed without any change of size and modification time (to the
// nanosecond where the file system keeps them) is not seen; a rescan asked
// while one runs is done once after it.
//
// The index holds no copy of the text (so the cache stays well under half
// the size of the pages): snippets are made from the page itself when it is
// found. A page changed or removed leaves its old entries in the index,
// hidden from every result; once they outnumber a quarter of the pages, the
// index is built anew in the background.

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace leafpress::search {

// Where a snippet's hits begin and end: characters the page text never
// holds (search/page_text.hpp turns control characters into blanks).
inline constexpr char kHitStart = '\x01';
inline constexpr char kHitEnd = '\x02';

// Results given per query, and the most matches counted.
inline constexpr std::size_t kResultsPerPage = 20;
inline constexpr uint64_t kMaxCountedMatches = 1000;
// Matches ranked per query, at most (see SearchReader::Find): enough to hold
// the best pages of most searches, few enough that a word on every page is
// answered at once.
inline constexpr std::size_t kRankWindow = 1000;

struct SearchHit {
  std::string path;     // the page's address path, percent-encoded as index links: "/a%20b/c.htm"
  std::string title;    // UTF-8, blanks collapsed; may be empty
  std::string snippet;  // UTF-8 text around the first hits, each between kHitStart and kHitEnd
};

struct SearchResults {
  std::string query;   // the text searched for, as given
  std::string error;   // a message for a search that cannot be run; then no hits
  uint64_t indexed = 0;  // pages in the index when asked
  uint64_t total = 0;    // pages found so far below the folder
  bool indexing = false;  // the indexer was still at work
  std::size_t offset = 0;
  uint64_t matches = 0;        // pages that match, at most kMaxCountedMatches
  bool more_matches = false;   // more pages than that match
  std::vector<SearchHit> hits;  // at most kResultsPerPage, best first
};

struct SearchProgress {
  uint64_t done = 0;   // pages known to be in the index as they are now
  uint64_t total = 0;  // pages found so far
  uint64_t read = 0;   // pages read and indexed since Start
  double pages_per_second = 0;  // of the pages read in the current walk
  bool indexing = false;
};

enum class SearchNote {
  kProgress,  // a progress line, shown in place of the last one
  kMessage,   // a line to keep: the cache rebuilt, the index complete
};
using SearchConsole = std::function<void(SearchNote, const std::string& line)>;

// The cache file for a served folder: below the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache; %LOCALAPPDATA% on Windows), in
// "leafpress/", named by a hash of the folder's resolved path. Empty when
// the system names no such folder.
//   "/srv/docs" => "/home/u/.cache/leafpress/2b43f2c1d6facf43.sqlite"
std::wstring SearchCachePath(const std::wstring& folder);

class SearchIndexer;  // search/search_indexer.hpp
class SearchReader;   // search/search_reader.hpp

class SearchIndex {
 public:
  // `folder` is the served folder, `cache_path` the index file (its folder
  // is created when missing); `console` gets the lines to show, from the
  // indexer's thread; at most `rank_window` matches are ranked per query.
  SearchIndex(std::wstring folder, std::wstring cache_path, SearchConsole console,
              std::size_t rank_window = kRankWindow);
  ~SearchIndex();  // stops the indexer: it finishes the page it reads
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Starts the indexer. False, with a message on the console, when the
  // SQLite linked in has no FTS5; the index then stays empty and every
  // query says so.
  bool Start();

  // Asks for a walk of the folder, to pick up new, changed and removed pages.
  // Returns at once; cheap to call often.
  void Rescan();

  // Walks the folder again `interval_ms` after each walk ends (0: only when
  // asked). A walk that finds nothing changed says nothing and leaves the
  // counts as they were.
  void RescanEvery(uint32_t interval_ms);

  // The pages that match a search text (UTF-8; see search/search_query.hpp),
  // kResultsPerPage from `offset` (at most kMaxCountedMatches). Never waits
  // for the indexer; answers from what it has committed.
  SearchResults Query(std::string_view text, std::size_t offset);

  SearchProgress Progress() const;

  // Waits until the indexer has walked the folder and has no rescan left to
  // do, at most `timeout_ms`; true when it has.
  bool WaitIdle(uint32_t timeout_ms);

 private:
  void Run();

  std::wstring folder_;
  std::wstring cache_path_;
  SearchConsole console_;
  std::unique_ptr<SearchIndexer> indexer_;
  std::unique_ptr<SearchReader> reader_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool rescan_ = false;
  bool stop_ = false;
  bool idle_ = false;
  uint32_t rescan_ms_ = 0;

  std::mutex query_mutex_;
};

}  // namespace leafpress::search
