#include "search/search_reader.hpp"

#include <algorithm>
#include <unordered_set>

#include "html/link_names.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "search/page_walk.hpp"
#include "search/search_index_shared.hpp"
#include "search/search_indexer.hpp"
#include "search/search_rank.hpp"
#include "text/utf8.hpp"

namespace leafpress::search {
namespace {

// Tokens of text around the hits in a snippet.
constexpr int kSnippetTokens = 24;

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

}  // namespace

SearchReader::SearchReader(const SearchIndexer& indexer, std::wstring folder, size_t rank_window)
    : indexer_(indexer), folder_(std::move(folder)), rank_window_(rank_window) {}

bool SearchReader::Ready() {
  const uint64_t generation = indexer_.generation.load();
  if (generation == generation_ && db_.is_open()) return true;
  const std::string path = indexer_.DatabasePath();
  if (path.empty()) return false;
  statements_ = {};
  if (db_.Open(path, false) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  // The snippets' table is rebuilt for every query: in memory, not in a
  // temporary file. The index's pages most asked for stay in the cache.
  db_.Execute("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384");
  const std::string snip = std::string("CREATE VIRTUAL TABLE temp.snip USING fts5(title, body, tokenize='") +
                           kTokenizer + "')";
  Statements& s = statements_;
  // CROSS JOIN keeps the full-text match as the outer loop: the planner
  // would otherwise walk every row of files and ask the index for each.
  // The join leaves out the rows of pages removed since they were indexed.
  if (AddRankFunction(db_.get()) != SQLITE_OK || db_.Execute(snip.c_str()) != SQLITE_OK ||
      s.ids.Prepare(db_.get(), "SELECT (SELECT min(id) FROM files), (SELECT max(id) FROM files)") != SQLITE_OK ||
      s.ranked.Prepare(db_.get(), std::string("SELECT pages.rowid, ") + kRankFunction +
                                      "(pages, ?2, ?3) FROM pages CROSS JOIN files ON files.id = pages.rowid"
                                      " WHERE pages MATCH ?1 LIMIT ?4") != SQLITE_OK ||
      s.page.Prepare(db_.get(), "SELECT path, title FROM files WHERE id = ?1") != SQLITE_OK ||
      s.snip_begin.Prepare(db_.get(), "BEGIN") != SQLITE_OK ||
      s.snip_rollback.Prepare(db_.get(), "ROLLBACK") != SQLITE_OK ||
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

void SearchReader::Find(const FtsQuery& query, SearchResults& results) {
  const std::vector<int64_t> order = BestOrder(query, results);
  std::vector<std::string> relatives;
  for (size_t i = results.offset; i < order.size() && results.hits.size() < kResultsPerPage; ++i) {
    Statement& page = statements_.page;
    page.Bind(1, order[i]);
    if (page.Step() == SQLITE_ROW) {
      relatives.emplace_back(page.Text(0));
      results.hits.push_back({AddressPath(page.Text(0)), std::string(page.Text(1)), {}});
    }
    page.Reset();
  }
  Snippets(query.fts, relatives, results.hits);
}

// The ids of the pages to show, best first; counts the matches. The best
// pages are looked for among a bounded number of matches, so a
// word found on every page costs little more than a rarer one:
//  - when at most rank_window_ pages match, all of them, by rank;
//  - else the first rank_window_ pages (in the index's order) that hold
//    the search in their title, by rank, then the first rank_window_
//    pages that match, by rank.
std::vector<int64_t> SearchReader::BestOrder(const FtsQuery& query, SearchResults& results) {
  const IdRange ids = Ids();
  std::vector<RankedPage> matches = Matches(query.fts, ids, std::max<size_t>(rank_window_, kMaxCountedMatches) + 1);
  results.matches = std::min<uint64_t>(matches.size(), kMaxCountedMatches);
  results.more_matches = matches.size() > kMaxCountedMatches;
  std::vector<int64_t> order;
  if (matches.size() > rank_window_) {
    matches.resize(rank_window_);
    for (const RankedPage& page : BestFirst(Matches(query.title, ids, rank_window_))) order.push_back(page.id);
  }
  const std::unordered_set<int64_t> titled(order.begin(), order.end());
  for (const RankedPage& page : BestFirst(std::move(matches))) {
    if (!titled.contains(page.id)) order.push_back(page.id);
  }
  return order;
}

SearchReader::IdRange SearchReader::Ids() {
  Statement& ids = statements_.ids;
  IdRange range;
  if (ids.Step() == SQLITE_ROW) range = {ids.Integer(0), ids.Integer(1)};
  ids.Reset();
  return range;
}

// The first `limit` pages that match, in the index's order, with their rank.
std::vector<SearchReader::RankedPage> SearchReader::Matches(const std::string& fts, IdRange ids, size_t limit) {
  Statement& ranked = statements_.ranked;
  ranked.Bind(1, fts);
  ranked.Bind(2, ids.min);
  ranked.Bind(3, ids.max);
  ranked.Bind(4, static_cast<int64_t>(limit));
  std::vector<RankedPage> pages;
  while (ranked.Step() == SQLITE_ROW) pages.push_back({ranked.Integer(0), ranked.Real(1)});
  ranked.Reset();
  return pages;
}

std::vector<SearchReader::RankedPage> SearchReader::BestFirst(std::vector<RankedPage> pages) {
  std::sort(pages.begin(), pages.end(), [](const RankedPage& a, const RankedPage& b) {
    return a.score != b.score ? a.score < b.score : a.id < b.id;
  });
  return pages;
}

// The snippets, from the pages as they are now: read again (only inside
// the folder), put in a small table of their own and matched there, so
// the hits are marked by the same rules that found them. The rows go in
// within a transaction that is rolled back: one write of the table's
// index, and an empty table again at no cost.
void SearchReader::Snippets(const std::string& fts, const std::vector<std::string>& relatives,
                            std::vector<SearchHit>& hits) {
  Statements& s = statements_;
  s.snip_begin.Run();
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
  s.snip_rollback.Run();
}

// A text cut to whole UTF-8 characters.
std::string SearchReader::CutAtCharacter(std::string text) {
  size_t end = text.size();
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && static_cast<unsigned char>(text[end - 1]) >= 0xC0) --end;
  else end = text.size();
  text.resize(end);
  return text;
}

PageText SearchReader::ReadPage(const std::string& relative) const {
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

}  // namespace leafpress::search
