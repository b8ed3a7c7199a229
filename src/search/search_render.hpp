#pragma once
// What the server sends for a search, made here so its own part stays a
// matter of routing: the request's query text read, the JSON answer, the
// results page and the form inserted into index pages.

#include <cstddef>
#include <string>
#include <string_view>

#include "search/search_index.hpp"

namespace leafpress::search {

// The server-owned addresses of search.
inline constexpr std::string_view kSearchPagePath = "/.leafpress/search";
inline constexpr std::string_view kSearchJsonPath = "/.leafpress/search.json";

struct SearchRequest {
  std::string text;        // the q parameter, decoded (UTF-8 bytes as sent)
  std::size_t offset = 0;  // the start parameter, at most kMaxCountedMatches
};

// The search asked for by a target's query part (after the "?"), read as
// a form sends it: "+" is a blank, %XX a byte; the first q and start count.
//   "q=red+fox&start=20" => {"red fox", 20}      "q=a%26b" => {"a&b", 0}
//   "" => {"", 0}         "start=x" => offset 0   "start=999999" => offset 1000
SearchRequest ParseSearchRequest(std::string_view query);

// The JSON answer (UTF-8):
//   {"query": "...", "indexed": N, "total": M, "results": [{"path": "/a%20b/c.htm",
//    "title": "...", "snippet": "..."}, ...]}
// with "error": "..." added for a search that cannot be run. A snippet is
// HTML: its text escaped, each hit as <mark>hit</mark>. Strings are escaped
// for JSON; "<", ">" and "&" as \u003c, \u003e, \u0026 too, so no part of the
// answer reads as mark-up wherever it lands.
std::string Search_Json(const SearchResults& results);

// The results page, UTF-8 HTML: the search form holding the text, "N of M
// pages indexed" while indexing, the error or the count found, then up to
// kResultsPerPage results, each the page's title linked to the page with a
// text fragment of its first hit (#:~:text=...), so the browser scrolls to
// it, its path, and its snippet with hits in <mark>; previous and next
// links. Every text from the pages and the reader is escaped.
std::string Search_Page(const SearchResults& results);

// The search form inserted into index pages (ASCII, one line).
std::string Search_Form();

// A text escaped for HTML text and attribute values: & < > " '.
//   "a<b & \"c\"" => "a&lt;b &amp; &quot;c&quot;"
std::string EscapeHtml(std::string_view text);

// A snippet as HTML: escaped, its hits (kHitStart..kHitEnd) in <mark>.
//   "a \x01b<\x02 c" => "a <mark>b&lt;</mark> c"
std::string SnippetHtml(std::string_view snippet);

// A text as a JSON string, quotes included.   "a\"\n<" => "\"a\\\"\\n\\u003c\""
std::string JsonString(std::string_view text);

// The text fragment that leads a browser to a snippet's first hit:
// "#:~:text=" and the hit, percent-encoded; empty when the snippet has no
// hit.
//   "x \x01Red-fox\x02 y" => "#:~:text=Red%2Dfox"
std::string HitFragment(std::string_view snippet);

}  // namespace leafpress::search
