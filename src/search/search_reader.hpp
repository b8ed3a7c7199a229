#pragma once
// The reader of a SearchIndex: the asking connection to the cache file, on
// the request thread. It reads what the indexer has committed while the
// indexer writes (WAL), and makes each hit's snippet from the page as it
// is now.

#include <cstdint>
#include <string>
#include <vector>

#include "search/page_text.hpp"
#include "search/search_index.hpp"
#include "search/sqlite_db.hpp"

namespace leafpress::search {

class SearchIndexer;

class SearchReader {
 public:
  // `indexer` tells which database to open and must outlive the reader;
  // `folder` is the served folder, whose pages the snippets are made from.
  SearchReader(const SearchIndexer& indexer, std::wstring folder);
  SearchReader(const SearchReader&) = delete;
  SearchReader& operator=(const SearchReader&) = delete;

  // Opens the database the indexer opened last, unless open already; false
  // while there is none or it cannot be read.
  bool Ready();

  // Fills the matches and hits of `results` (from its offset) for an FTS5
  // query (search/search_query.hpp). Only after Ready.
  void Find(const std::string& fts, SearchResults& results);

 private:
  struct Statements {
    Statement count, rows, snip_clear, snip_add, snip_get;
  };

  void Snippets(const std::string& fts, const std::vector<std::string>& relatives, std::vector<SearchHit>& hits);
  static std::string CutAtCharacter(std::string text);
  PageText ReadPage(const std::string& relative) const;

  const SearchIndexer& indexer_;
  std::wstring folder_;
  Database db_;
  Statements statements_;
  uint64_t generation_ = 0;
};

}  // namespace leafpress::search
