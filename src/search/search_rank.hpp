#pragma once
// The ranking of search results: bm25 over the title and the body, the
// title weighing ten times the body, as a function on the connection that
// asks:
//
//   SELECT rowid, leafpress_rank(pages, ?min_id, ?max_id) FROM pages WHERE pages MATCH ?
//
// Smaller is better, as with FTS5's own bm25(), whose value it gives for
// any page. It differs in what it costs: bm25() counts every page that
// holds each phrase of the query, before the first row, to weigh rare
// phrases over common ones. For a word on every page that is a walk of
// the whole index. This function skips the count when the query has one
// phrase (its weight then orders nothing) and otherwise counts each phrase
// only up to kRankCountedPages, estimating beyond from how far into the
// ids (from min_id to max_id) the count got.

#include <sqlite3.h>

#include <cstdint>

namespace leafpress::search {

inline constexpr const char* kRankFunction = "leafpress_rank";
inline constexpr int64_t kRankCountedPages = 4000;

// The index's columns are the body, then the title; their weights.
inline constexpr int kTitleColumn = 1;
inline constexpr double kTitleWeight = 10.0;
inline constexpr double kBodyWeight = 1.0;

// Adds the rank function to a connection; SQLITE_OK or the error.
int AddRankFunction(sqlite3* db);

// Pages that hold a phrase, from a count that stopped at `counted` pages
// (the count's limit) at id `last_id`, of ids from min_id to max_id:
// the count itself when it did not stop, else scaled by the ids walked.
//   EstimatePagesHolding(10, 4000, 7, 1, 100) => 10
//   EstimatePagesHolding(4000, 4000, 2000, 1, 100000) => 200000
int64_t EstimatePagesHolding(int64_t counted, int64_t limit, int64_t last_id, int64_t min_id, int64_t max_id);

}  // namespace leafpress::search
