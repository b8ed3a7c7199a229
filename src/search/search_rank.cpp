/*
 * Provides a bm25-style FTS5 auxiliary function. On a query's first row, Weights builds a
 * QueryWeights holding the average page length and one inverse-frequency weight per phrase, each
 * from a capped count of pages, and keeps it as the cursor's auxdata. Every row, Rank sums each
 * phrase's hits, with a title hit worth ten and a body hit worth one, and applies bm25 saturation
 * and length normalization before returning the negated score. AddRankFunction reaches the
 * fts5_api through "SELECT fts5(?1)" and registers Rank on that connection.
 */
#include "search/search_rank.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace leafpress::search {
namespace {

// The standard bm25 constants, the same values FTS5's bm25() uses: k1 caps how much repeated hits
// add, b sets how much page length counts.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// What one query's ranking needs beyond the row: kept with the query's
// cursor from its first row on.
struct QueryWeights {
  double average_tokens = 1;
  std::vector<double> phrase_weight;  // the inverse document frequency of each phrase
  std::vector<double> hits;           // per phrase, for the current row
};

struct PhraseCount {
  int64_t pages = 0;
  int64_t last_id = 0;
};

// Called for each page holding the phrase. Returning SQLITE_DONE at the limit ends the walk early,
// and last_id keeps the rowid reached for the estimate.
int CountPage(const Fts5ExtensionApi* api, Fts5Context* fts, void* context) {
  auto* count = static_cast<PhraseCount*>(context);
  count->last_id = api->xRowid(fts);
  return ++count->pages >= kRankCountedPages ? SQLITE_DONE : SQLITE_OK;
}

// With 1000 pages and 10 holding the phrase, log(990.5 / 10.5) ≈ 4.55. With 600 holding it the log
// is negative, so the floor is used.
double InverseFrequency(int64_t pages, int64_t holding) {
  const double weight = std::log((static_cast<double>(pages - holding) + 0.5) / (static_cast<double>(holding) + 0.5));
  return weight > 0 ? weight : 1e-6;  // as bm25(): a phrase on most pages still counts a little
}

void DeleteWeights(void* weights) { delete static_cast<QueryWeights*>(weights); }

// Fills the weights of a query, on its first row; SQLITE_OK or the error.
int MakeWeights(const Fts5ExtensionApi* api, Fts5Context* fts, int argc, sqlite3_value** argv,
                QueryWeights& weights) {
  sqlite3_int64 pages = 0;
  sqlite3_int64 tokens = 0;
  int result = api->xRowCount(fts, &pages);
  if (result == SQLITE_OK) result = api->xColumnTotalSize(fts, -1, &tokens);
  // The floor of 1 keeps an empty index from dividing by zero.
  pages = std::max<sqlite3_int64>(pages, 1);
  weights.average_tokens = std::max(static_cast<double>(tokens) / static_cast<double>(pages), 1.0);
  const int phrases = api->xPhraseCount(fts);
  weights.phrase_weight.assign(static_cast<size_t>(phrases), 1.0);
  weights.hits.assign(static_cast<size_t>(phrases), 0.0);
  // When the ids are not passed, both are 0, and EstimatePagesHolding then returns the raw count
  // because max_id is below last_id.
  const int64_t min_id = argc > 0 ? sqlite3_value_int64(argv[0]) : 0;
  const int64_t max_id = argc > 1 ? sqlite3_value_int64(argv[1]) : 0;
  for (int i = 0; phrases > 1 && i < phrases && result == SQLITE_OK; ++i) {
    PhraseCount count;
    result = api->xQueryPhrase(fts, i, &count, CountPage);
    weights.phrase_weight[static_cast<size_t>(i)] = InverseFrequency(
        pages, EstimatePagesHolding(count.pages, kRankCountedPages, count.last_id, min_id, max_id));
  }
  return result;
}

// The query's weights, made on its first row and kept with its cursor;
// null after an error, which `result` then holds.
QueryWeights* Weights(const Fts5ExtensionApi* api, Fts5Context* fts, int argc, sqlite3_value** argv, int& result) {
  // Auxdata slot 0 lives as long as the query's cursor, so the counting runs only once per query.
  if (auto* kept = static_cast<QueryWeights*>(api->xGetAuxdata(fts, 0))) return kept;
  auto made = std::make_unique<QueryWeights>();
  result = MakeWeights(api, fts, argc, argv, *made);
  if (result != SQLITE_OK) return nullptr;
  QueryWeights* weights = made.release();
  result = api->xSetAuxdata(fts, weights, DeleteWeights);  // deletes them on failure
  return result == SQLITE_OK ? weights : nullptr;
}

void Rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* out, int argc, sqlite3_value** argv) {
  int result = SQLITE_OK;
  QueryWeights* weights = Weights(api, fts, argc, argv, result);
  int instances = 0;
  int tokens = 0;
  if (result == SQLITE_OK) result = api->xInstCount(fts, &instances);
  if (result == SQLITE_OK) result = api->xColumnSize(fts, -1, &tokens);
  if (result != SQLITE_OK) {
    sqlite3_result_error_code(out, result);
    return;
  }
  // The vector is reused from row to row, so the previous row's hits are cleared.
  std::fill(weights->hits.begin(), weights->hits.end(), 0.0);
  for (int i = 0; i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) continue;
    // Two body hits and one title hit of the same phrase give 1 + 1 + 10 = 12.
    weights->hits[static_cast<size_t>(phrase)] += column == kTitleColumn ? kTitleWeight : kBodyWeight;
  }
  // Column -1 sizes the whole row. A page of average length gives length = k1 = 1.2, so 12 hits
  // score 12 × 2.2 / 13.2 = 2.0 times the phrase's weight.
  const double length = kK1 * (1 - kB + kB * tokens / weights->average_tokens);
  double score = 0;
  for (size_t i = 0; i < weights->hits.size(); ++i) {
    const double hits = weights->hits[i];
    score += weights->phrase_weight[i] * (hits * (kK1 + 1)) / (hits + length);
  }
  // The score is negated so that an ascending ORDER BY puts the best pages first.
  sqlite3_result_double(out, -score);
}

fts5_api* FtsApi(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  // The "fts5_api_ptr" pointer type is the documented way fts5() writes its API pointer. If FTS5
  // is absent, api stays null.
  sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

int64_t EstimatePagesHolding(int64_t counted, int64_t limit, int64_t last_id, int64_t min_id, int64_t max_id) {
  // The count is returned unscaled when it ended before the limit or last_id lies outside the id
  // range. (4000, 4000, 500, 1, 1000) walks 500 of 1000 ids and gives 8000.
  if (counted < limit || last_id <= min_id || max_id < last_id) return counted;
  const double walked = static_cast<double>(last_id - min_id + 1);
  const double all = static_cast<double>(max_id - min_id + 1);
  return static_cast<int64_t>(static_cast<double>(counted) * all / walked);
}

int AddRankFunction(sqlite3* db) {
  fts5_api* api = FtsApi(db);
  if (api == nullptr) return SQLITE_ERROR;
  // Rank is registered with no user data and no destructor.
  return api->xCreateFunction(api, kRankFunction, nullptr, Rank, nullptr);
}

}  // namespace leafpress::search
