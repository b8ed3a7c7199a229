#include "search/search_reader.hpp"

#include <algorithm>

#include "html/link_names.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "search/page_walk.hpp"
#include "search/search_index_shared.hpp"
#include "search/search_indexer.hpp"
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

SearchReader::SearchReader(const SearchIndexer& indexer, std::wstring folder)
    : indexer_(indexer), folder_(std::move(folder)) {}

bool SearchReader::Ready() {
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

void SearchReader::Find(const std::string& fts, SearchResults& results) {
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

// The snippets, from the pages as they are now: read again (only inside
// the folder), put in a small table of their own and matched there, so
// the hits are marked by the same rules that found them.
void SearchReader::Snippets(const std::string& fts, const std::vector<std::string>& relatives, std::vector<SearchHit>& hits) {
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
