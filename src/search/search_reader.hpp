#pragma once
// The reader of a SearchIndex: the asking connection to the cache file, on
// the request thread. It reads what the indexer has committed while the
// indexer writes (WAL), and makes each hit's snippet from the page as it
// is now.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/page_text.hpp"
#include "search/search_index.hpp"
#include "search/search_query.hpp"
#include "search/sqlite_db.hpp"

namespace leafpress::search {

class SearchIndexer;

class SearchReader {
 public:
  // `indexer` tells which database to open and must outlive the reader;
  // `folder` is the served folder, whose pages the snippets are made from;
  // at most `rank_window` matches are ranked (see Find).
  SearchReader(const SearchIndexer& indexer, std::wstring folder, size_t rank_window = kRankWindow);
  SearchReader(const SearchReader&) = delete;
  SearchReader& operator=(const SearchReader&) = delete;

  // Opens the database the indexer opened last, unless open already; false
  // while there is none or it cannot be read.
  bool Ready();

  // Fills the matches and hits of `results` (from its offset) for a query
  // (search/search_query.hpp). Only after Ready.
  void Find(const FtsQuery& query, SearchResults& results);

 private:
  struct Statements {
    Statement ids, ranked, page, snip_begin, snip_rollback, snip_add, snip_get;
  };
  struct IdRange {
    int64_t min = 0;
    int64_t max = 0;
  };
  struct RankedPage {
    int64_t id;
    double score;
  };

  std::vector<int64_t> BestOrder(const FtsQuery& query, SearchResults& results);
  IdRange Ids();
  std::vector<RankedPage> Matches(const std::string& fts, IdRange ids, size_t limit);
  static std::vector<RankedPage> BestFirst(std::vector<RankedPage> pages);

  void Snippets(const std::string& fts, const std::vector<std::string>& relatives, std::vector<SearchHit>& hits);
  static std::string CutAtCharacter(std::string text);
  PageText ReadPage(const std::string& relative) const;

  const SearchIndexer& indexer_;
  std::wstring folder_;
  Database db_;
  Statements statements_;
  uint64_t generation_ = 0;
  size_t rank_window_;
};

}  // namespace leafpress::search
